/*
 * Cameras that draw their own pictures. Open checks the id, the preset and the pixel format, then
 * gives a PacedStream a function that takes a buffer from a pool, paints the numbered pattern and
 * stamps the time on it. A buffer goes back to the pool when its last reader drops the picture,
 * which may happen on another thread. StampCaptureTime, ReadCaptureTime and StampAge agree on one
 * strip layout and on time modulo 16384 ms, so they must change together.
 */
#include "platform/avcapture/synthetic_camera.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "base/time.h"

namespace avcapture {

const Rgb kColourBars[8] = {
    {255, 255, 255}, {255, 255, 0}, {0, 255, 255}, {0, 255, 0},
    {255, 0, 255},   {255, 0, 0},   {0, 0, 255},   {0, 0, 0},
};

namespace {

constexpr Rgb kBandGrey = {48, 48, 48};
constexpr Rgb kWhite = {255, 255, 255};
constexpr Rgb kBlack = {0, 0, 0};
// Frame numbers wrap in the picture: frame 65536 shows the same blocks as frame 0.
constexpr int kCounterBits = 16;

// The capture-time strip: 16 blocks over the bottom twelfth of the bars.
constexpr int kStampBlocks = 16;
constexpr int kStampBits = kStampBlocks - 2;
constexpr uint16_t kStampMask = (1 << kStampBits) - 1;
// Luma in video range is 16 for black and 235 for white; JPEG and scaling
// blur the edges, so only the blocks' middles are read, with a wide margin.
constexpr int kStampBlackBelow = 90;
constexpr int kStampWhiteAbove = 160;

// The first row of the strip, which ends where the bars end. For a height of 240 that is 160 - 20
// = 140, so the strip covers rows 140 to 159.
int StampTop(int height) {
  return height * 2 / 3 - height / 12;
}

void Paint(PixelBuffer* buffer, uint64_t index) {
  const int w = buffer->width();
  const int h = buffer->height();
  const int band_top = h * 2 / 3;
  const int counter_top = h * 5 / 6;
  // Each width is the difference of two rounded edges, so the bars meet without gaps when w is not
  // a multiple of 8: at w = 100 the first two are 12 and 13 wide.
  for (int i = 0; i < 8; ++i)
    FillRect(buffer, i * w / 8, 0, (i + 1) * w / 8 - i * w / 8, band_top,
             kColourBars[i]);
  FillRect(buffer, 0, band_top, w, counter_top - band_top, kBandGrey);
  const int box_width = w / 8;
  // Even, since the YCbCr formats share chroma between neighbouring pixels, and at least 2 so that
  // the box moves in small pictures too. At w = 320 it is 8, and box_x wraps at 320 - 40 = 280,
  // which keeps the whole box inside the picture.
  const int step = std::max(2, w / 40 & ~1);
  const int box_x = static_cast<int>(index * step % (w - box_width));
  FillRect(buffer, box_x, band_top, box_width, counter_top - band_top, kWhite);
  for (int bit = 0; bit < kCounterBits; ++bit) {
    const bool set = index >> (kCounterBits - 1 - bit) & 1;
    FillRect(buffer, bit * w / kCounterBits, counter_top,
             (bit + 1) * w / kCounterBits - bit * w / kCounterBits,
             h - counter_top, set ? kWhite : kBlack);
  }
}

// The camera's buffers of one format and size. A buffer comes back when its
// last reader lets go of it and is painted again (the pattern covers every
// pixel), so a running camera allocates nothing once it has as many
// buffers as are read at once.
class BufferPool : public std::enable_shared_from_this<BufferPool> {
 public:
  BufferPool(uint32_t pixel_format, Dimensions dimensions)
      : pixel_format_(pixel_format), dimensions_(dimensions) {}

  // A buffer that no reader holds; null when none can be made.
  std::shared_ptr<PixelBuffer> Take() {
    std::shared_ptr<PixelBuffer> buffer;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!free_.empty()) {
        buffer = std::move(free_.back());
        free_.pop_back();
      }
    }
    if (!buffer) {
      buffer = PixelBuffer::Create(pixel_format_, dimensions_.width,
                                   dimensions_.height);
      if (!buffer)
        return nullptr;
    }
    // Read before the move below: the order in which arguments are evaluated is not fixed, so
    // buffer could already be empty in the same call.
    PixelBuffer* pixels = buffer.get();
    // The last reader may let go after the camera has closed.
    return std::shared_ptr<PixelBuffer>(
        pixels, [pool = weak_from_this(),
                 buffer = std::move(buffer)](PixelBuffer*) mutable {
          // If the pool is gone, the buffer stays with this deleter and is freed with it. The
          // capture is weak so that readers do not keep a closed camera's pool alive.
          if (std::shared_ptr<BufferPool> owner = pool.lock())
            owner->Give(std::move(buffer));
        });
  }

 private:
  void Give(std::shared_ptr<PixelBuffer> buffer) {
    std::lock_guard<std::mutex> lock(mutex_);
    free_.push_back(std::move(buffer));
  }

  const uint32_t pixel_format_;
  const Dimensions dimensions_;
  std::mutex mutex_;
  std::vector<std::shared_ptr<PixelBuffer>> free_;
};

}  // namespace

std::shared_ptr<PixelBuffer> PaintTestPattern(uint32_t pixel_format,
                                              Dimensions dimensions,
                                              uint64_t index) {
  std::shared_ptr<PixelBuffer> buffer =
      PixelBuffer::Create(pixel_format, dimensions.width, dimensions.height);
  if (buffer)
    Paint(buffer.get(), index);
  return buffer;
}

void StampCaptureTime(PixelBuffer* buffer, uint16_t milliseconds) {
  const int w = buffer->width();
  const int top = StampTop(buffer->height());
  // The time takes bits 14 to 1, between the white block in bit 15 and the black one in bit 0. For
  // 0x2a55 this gives 0x8000 | 0x54aa = 0xd4aa.
  const int bits = 1 << (kStampBlocks - 1) | (milliseconds & kStampMask) << 1;
  for (int block = 0; block < kStampBlocks; ++block) {
    const bool set = bits >> (kStampBlocks - 1 - block) & 1;
    FillRect(buffer, block * w / kStampBlocks, top,
             (block + 1) * w / kStampBlocks - block * w / kStampBlocks,
             buffer->height() * 2 / 3 - top, set ? kWhite : kBlack);
  }
}

// Rebuilds the 16 bits from one luma sample in the middle of each block, most significant first.
// *milliseconds is written only on success.
bool ReadCaptureTime(const uint8_t* picture,
                     int width,
                     int height,
                     size_t row_bytes,
                     uint16_t* milliseconds) {
  // The middle row of the strip, 150 for a height of 240, well away from the blurred edges.
  const int y = (StampTop(height) + height * 2 / 3) / 2;
  int bits = 0;
  for (int block = 0; block < kStampBlocks; ++block) {
    const int x = block * width / kStampBlocks + width / (2 * kStampBlocks);
    // In '2vuy' the luma of pixel x is byte 2x + 1.
    const int luma = picture[static_cast<size_t>(y) * row_bytes + x * 2 + 1];
    if (luma >= kStampBlackBelow && luma <= kStampWhiteAbove)
      return false;
    bits = bits << 1 | (luma > kStampWhiteAbove);
  }
  if ((bits >> (kStampBlocks - 1)) != 1 || (bits & 1) != 0)
    return false;
  *milliseconds = static_cast<uint16_t>(bits >> 1 & kStampMask);
  return true;
}

// The mask undoes the wrap: a stamp of 0x3ffe read at 0x4003 gives 5. Longer ages lose whole turns
// of 16384 ms, so 16389 also comes out as 5.
int StampAge(uint16_t stamp, int64_t now_milliseconds) {
  return static_cast<int>((now_milliseconds - stamp) & kStampMask);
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
  // A known id returns from inside the loop; an unknown one falls through to the error at the end.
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
    // The painting function keeps the pool alive, so the pool goes when the stream drops that
    // function. It has to be owned by a shared_ptr for weak_from_this to work in Take.
    auto pool = std::make_shared<BufferPool>(format, size);
    return std::make_unique<PacedStream>(
        FormatDescription{size, format},
        [pool](uint64_t index) {
          std::shared_ptr<PixelBuffer> picture = pool->Take();
          if (picture) {
            // Paint covers the whole picture, so it has to come before the stamp. The cast below
            // keeps the low 16 bits of the time, of which the stamp uses 14.
            Paint(picture.get(), index);
            StampCaptureTime(picture.get(),
                             static_cast<uint16_t>(
                                 base::TimeTicks::Now().microseconds() / 1000));
          }
          return picture;
        },
        std::move(on_frame), options_.frames_per_second, options_.pacer);
  }
  *error = {kErrorDomain, -11814, "No camera with the id " + unique_id};
  return nullptr;
}

}  // namespace avcapture
