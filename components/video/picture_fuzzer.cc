// Arbitrary bytes through the host's picture path, which reads what a phone
// sends: as a JPEG (after a flags byte) through the decoder, the rotator and
// the scaler, and as raw pixels of a geometry taken from the first bytes
// through the rotator, the scaler and the mirror. Nothing may crash or read
// outside the bytes.
//
// Input: flags (1 byte), format index (1), width (2, LE), height (2),
// stride (2), then pixels; the JPEG path reads everything after byte 0.

#include <cstddef>
#include <cstdint>

#include "base/four_char_code.h"
#include "components/video/jpeg_video_decoder.h"
#include "components/video/quartz_video_rotator.h"
#include "components/video/quartz_video_scaler.h"
#include "components/video/video_frame_utils.h"

namespace {

using component::VideoFrameData;

constexpr uint32_t kFormats[] = {base::FourCharCode("BGRA"),
                                 24,
                                 32,
                                 base::FourCharCode("ARGB"),
                                 base::FourCharCode("RGBX"),
                                 base::FourCharCode("XRGB"),
                                 base::FourCharCode("PRGB"),
                                 base::FourCharCode("RGBP"),
                                 0xFFFFFFFF};

// Turning is the same code at any size; larger pictures only slow the run.
constexpr uint64_t kMaxTurnedPixels = 1 << 22;

uint32_t Word16(const uint8_t* p) {
  return p[0] | p[1] << 8;
}

void Convert(const VideoFrameData& in) {
  static component::QuartzVideoRotator rotator;
  static component::QuartzVideoScaler scaler(
      component::QuartzVideoScaler::kFit);
  VideoFrameData turned;
  if (rotator.Convert(in, turned)) {
    VideoFrameData scaled;
    scaled.width = 64;
    scaled.height = 48;
    scaler.Convert(turned, scaled);
  }
  VideoFrameData scaled;
  scaled.width = 40;
  scaled.height = 30;
  scaler.Convert(in, scaled);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1)
    return 0;
  static component::JPEGVideoDecoder decoder;
  VideoFrameData jpeg;
  jpeg.format = base::FourCharCode("jpeg");
  jpeg.flags = data[0];
  jpeg.data.assign(data + 1, data + size);
  VideoFrameData decoded;
  if (decoder.Decode(jpeg, decoded) &&
      uint64_t{decoded.width} * decoded.height <= kMaxTurnedPixels) {
    Convert(decoded);
  }

  if (size < 8)
    return 0;
  VideoFrameData raw;
  raw.flags = data[0];
  raw.format = kFormats[data[1] % std::size(kFormats)];
  raw.width = Word16(data + 2);
  raw.height = Word16(data + 4);
  raw.stride = static_cast<int16_t>(Word16(data + 6));
  raw.data.assign(data + 8, data + size);
  Convert(raw);
  VideoFrameData mirrored;
  component::FlipFrameX(raw, mirrored);
  component::RotateFlipFrame(raw, mirrored, raw.flags);
  return 0;
}
