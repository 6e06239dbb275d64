/*
 * Serves one PNG or JPEG picture as a camera. Create checks the pixel format, then reads and
 * decodes the file once, so Open never touches the disk. Open draws the picture at the preset's
 * size, converts it to the pixel format and gives a PacedStream that one buffer for every frame.
 * The pacer is kept as a plain pointer, so the backend does not own it.
 */
#include "platform/avcapture/image_file_camera.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/avcapture/pixel_painter.h"
#include "platform/cg/bitmap_context.h"
#include "platform/cg/image_codec.h"

namespace avcapture {

namespace {

// Far above any picture of kMaxImageSide on a side that a camera would
// show; bigger files are refused unread.
constexpr std::uintmax_t kMaxFileSize = 64 << 20;

// Each name here must also be in PresetDimensions' table, or the camera would list a preset that
// Open refuses.
const char* const kPresets[] = {kSessionPresetLow, kSessionPresetMedium,
                                kSessionPresetHigh, kSessionPreset640x480,
                                kSessionPreset1280x720};

}  // namespace

std::unique_ptr<ImageFileCameraBackend> ImageFileCameraBackend::Create(
    const std::string& path,
    uint32_t pixel_format,
    double frames_per_second,
    ManualPacer* pacer,
    Error* error) {
  if (!IsCameraPixelFormat(pixel_format)) {
    *error = {kErrorDomain, -11815, "The camera cannot give that format"};
    return nullptr;
  }
  std::error_code size_error;
  // With an error code, a missing file is reported through `error` instead of throwing.
  const std::uintmax_t size = std::filesystem::file_size(path, size_error);
  std::ifstream file(path, std::ios::binary);
  // The limit is 64 << 20, or 67108864 bytes; a file of exactly that size is still read.
  if (size_error || size > kMaxFileSize || !file) {
    *error = {kErrorDomain, -11814, "Cannot read the picture file " + path};
    return nullptr;
  }
  // The extra parentheses keep this from being parsed as a function declaration.
  const std::vector<char> bytes((std::istreambuf_iterator<char>(file)),
                                std::istreambuf_iterator<char>());
  // The content decides the type, not the file's extension: whatever fails as PNG is tried as
  // JPEG.
  std::unique_ptr<cg::Image> image = cg::DecodePNG(bytes.data(), bytes.size());
  if (!image)
    image = cg::DecodeJPEG(bytes.data(), bytes.size());
  if (!image) {
    *error = {kErrorDomain, -11814,
              "The file " + path + " is not a PNG or JPEG picture"};
    return nullptr;
  }
  // The camera is named by the last part of the path: "pictures/cat.png" gives "cat.png".
  return std::unique_ptr<ImageFileCameraBackend>(new ImageFileCameraBackend(
      std::filesystem::path(path).filename().string(), std::move(image),
      pixel_format, frames_per_second, pacer));
}

ImageFileCameraBackend::ImageFileCameraBackend(std::string name,
                                               std::unique_ptr<cg::Image> image,
                                               uint32_t pixel_format,
                                               double frames_per_second,
                                               ManualPacer* pacer)
    : name_(std::move(name)),
      image_(std::move(image)),
      pixel_format_(pixel_format),
      frames_per_second_(frames_per_second),
      pacer_(pacer) {}

std::vector<CameraDescription> ImageFileCameraBackend::Cameras() {
  return {{kImageFileCameraID, name_, "Picture File", DevicePosition::kBack,
           false,
           std::vector<std::string>(std::begin(kPresets), std::end(kPresets))}};
}

// The error callback is dropped, so this camera never reports a failure once open.
std::unique_ptr<CameraStream> ImageFileCameraBackend::Open(
    const std::string& unique_id,
    const std::string& preset,
    FrameCallback on_frame,
    StreamErrorCallback /*on_error*/,
    Error* error) {
  Dimensions size;
  if (unique_id != kImageFileCameraID || !PresetDimensions(preset, &size)) {
    *error = {kErrorDomain, -11800,
              "The picture file camera cannot give " + preset};
    return nullptr;
  }
  auto context = cg::BitmapContext::Create(nullptr, size.width, size.height, 0,
                                           cg::kImageAlphaNoneSkipFirst);
  // The target is the whole frame whatever the picture's shape, so at kSessionPresetLow a square
  // picture fills 192x144.
  context->DrawImage(
      {0, 0, static_cast<float>(size.width), static_cast<float>(size.height)},
      *image_);
  std::shared_ptr<PixelBuffer> picture =
      PixelBuffer::Create(pixel_format_, size.width, size.height);
  // The row length comes from the context, as rows may be longer than the pixels need.
  PaintFromXRGB(context->data(), context->bytes_per_row(), picture.get());
  // Every frame is the same picture, shared read-only.
  std::shared_ptr<const PixelBuffer> frame = std::move(picture);
  // The lambda shares ownership of the frame, so the picture lives as long as the stream needs it.
  return std::make_unique<PacedStream>(
      FormatDescription{size, pixel_format_},
      [frame](uint64_t) { return frame; }, std::move(on_frame),
      frames_per_second_, pacer_);
}

}  // namespace avcapture
