#include "platform/avcapture/synthetic_camera.h"

#include <algorithm>

namespace avcapture {

const Rgb kColourBars[8] = {
    {255, 255, 255}, {255, 255, 0}, {0, 255, 255}, {0, 255, 0},
    {255, 0, 255},   {255, 0, 0},   {0, 0, 255},   {0, 0, 0},
};

namespace {

constexpr Rgb kBandGrey = {48, 48, 48};
constexpr Rgb kWhite = {255, 255, 255};
constexpr Rgb kBlack = {0, 0, 0};
constexpr int kCounterBits = 16;

}  // namespace

std::shared_ptr<PixelBuffer> PaintTestPattern(uint32_t pixel_format,
                                              Dimensions dimensions,
                                              uint64_t index) {
  std::shared_ptr<PixelBuffer> buffer =
      PixelBuffer::Create(pixel_format, dimensions.width, dimensions.height);
  if (!buffer)
    return nullptr;
  const int w = dimensions.width;
  const int h = dimensions.height;
  const int band_top = h * 2 / 3;
  const int counter_top = h * 5 / 6;
  for (int i = 0; i < 8; ++i)
    FillRect(buffer.get(), i * w / 8, 0, (i + 1) * w / 8 - i * w / 8, band_top,
             kColourBars[i]);
  FillRect(buffer.get(), 0, band_top, w, counter_top - band_top, kBandGrey);
  const int box_width = w / 8;
  const int step = std::max(2, w / 40 & ~1);
  const int box_x = static_cast<int>(index * step % (w - box_width));
  FillRect(buffer.get(), box_x, band_top, box_width, counter_top - band_top,
           kWhite);
  for (int bit = 0; bit < kCounterBits; ++bit) {
    const bool set = index >> (kCounterBits - 1 - bit) & 1;
    FillRect(buffer.get(), bit * w / kCounterBits, counter_top,
             (bit + 1) * w / kCounterBits - bit * w / kCounterBits,
             h - counter_top, set ? kWhite : kBlack);
  }
  return buffer;
}

SyntheticCameraBackend::SyntheticCameraBackend(
    const SyntheticCameraOptions& options)
    : options_(options) {}

std::vector<CameraDescription> SyntheticCameraBackend::Cameras() {
  const std::vector<std::string> front_presets = {
      kSessionPresetLow, kSessionPresetMedium, kSessionPresetHigh,
      kSessionPreset640x480};
  std::vector<std::string> back_presets = front_presets;
  back_presets.push_back(kSessionPreset1280x720);
  return {
      {kSyntheticBackCameraID, "Back Camera", "Synthetic Camera",
       DevicePosition::kBack, true, back_presets},
      {kSyntheticFrontCameraID, "Front Camera", "Synthetic Camera",
       DevicePosition::kFront, false, front_presets},
  };
}

std::unique_ptr<CameraStream> SyntheticCameraBackend::Open(
    const std::string& unique_id,
    const std::string& preset,
    FrameCallback on_frame,
    StreamErrorCallback /*on_error*/,
    Error* error) {
  for (const CameraDescription& camera : Cameras()) {
    if (camera.unique_id != unique_id)
      continue;
    Dimensions size;
    if (std::find(camera.presets.begin(), camera.presets.end(), preset) ==
            camera.presets.end() ||
        !PresetDimensions(preset, &size)) {
      *error = {kErrorDomain, -11800,
                "The camera does not support the preset " + preset};
      return nullptr;
    }
    const uint32_t format = options_.pixel_format;
    if (!IsCameraPixelFormat(format)) {
      *error = {kErrorDomain, -11815, "The camera cannot give that format"};
      return nullptr;
    }
    return std::make_unique<PacedStream>(
        FormatDescription{size, format},
        [format, size](uint64_t index) {
          return PaintTestPattern(format, size, index);
        },
        std::move(on_frame), options_.frames_per_second, options_.pacer);
  }
  *error = {kErrorDomain, -11814, "No camera with the id " + unique_id};
  return nullptr;
}

}  // namespace avcapture
