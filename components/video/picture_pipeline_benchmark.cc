// The host's per-picture work: JPEG decoding, the quarter turn and the fit
// into the plug-in's 352x288, for 640x480 and 1280x720 pictures at quality
// 80, beside a plain libturbojpeg decode of the same bytes. Decoding alone
// must reach 70% of the plain rate; the later steps show what they add.
// Each figure is the best of several rounds, so that other load on the
// machine counts as little as it can.

#include <cstdio>
#include <functional>
#include <vector>

#include "base/four_char_code.h"
#include "components/video/jpeg_video_decoder.h"
#include "components/video/quartz_video_rotator.h"
#include "components/video/quartz_video_scaler.h"
#include "components/video/test/picture_benchmark.h"

namespace {

using component::VideoFrameData;
using component::test::SecondsPerPicture;

constexpr double kDecodeTarget = 0.70;

bool Run(int width, int height) {
  VideoFrameData jpeg;
  jpeg.width = width;
  jpeg.height = height;
  jpeg.format = base::FourCharCode("jpeg");
  jpeg.flags = 1;
  jpeg.data = component::test::CameraLikeJpeg(width, height);

  component::test::PlainJpegDecoder plain;
  const auto plain_decode = [&] { return plain.Decode(jpeg.data); };

  component::JPEGVideoDecoder decoder;
  component::QuartzVideoRotator rotator;
  component::QuartzVideoScaler scaler(component::QuartzVideoScaler::kFit);
  const auto decode = [&] {
    VideoFrameData decoded;
    return decoder.Decode(jpeg, decoded);
  };
  const auto decode_turn = [&] {
    VideoFrameData decoded, turned;
    return decoder.Decode(jpeg, decoded) && rotator.Convert(decoded, turned);
  };
  const auto decode_turn_scale = [&] {
    VideoFrameData decoded, turned, scaled;
    scaled.width = 352;
    scaled.height = 288;
    return decoder.Decode(jpeg, decoded) && rotator.Convert(decoded, turned) &&
           scaler.Convert(turned, scaled);
  };

  const double plain_s = SecondsPerPicture(plain_decode);
  const double decode_s = SecondsPerPicture(decode);
  const double turn_s = SecondsPerPicture(decode_turn);
  const double scale_s = SecondsPerPicture(decode_turn_scale);
  if (plain_s < 0 || decode_s < 0 || turn_s < 0 || scale_s < 0) {
    std::printf("%dx%d: a step failed\n", width, height);
    return false;
  }

  const double ratio = plain_s / decode_s;
  std::printf("%dx%d JPEG, quality 80, %zu bytes\n", width, height,
              jpeg.data.size());
  std::printf("  plain libturbojpeg decode  %7.1f pictures/s  %6.2f ms\n",
              1 / plain_s, plain_s * 1e3);
  std::printf("  decode                     %7.1f pictures/s  %6.2f ms\n",
              1 / decode_s, decode_s * 1e3);
  std::printf(
      "  decode + turn              %7.1f pictures/s  %6.2f ms"
      "  (turn +%.2f ms)\n",
      1 / turn_s, turn_s * 1e3, (turn_s - decode_s) * 1e3);
  std::printf(
      "  decode + turn + scale      %7.1f pictures/s  %6.2f ms"
      "  (scale +%.2f ms)\n",
      1 / scale_s, scale_s * 1e3, (scale_s - turn_s) * 1e3);
  std::printf("  ratio decode/plain %.2f (target >= %.2f): %s\n", ratio,
              kDecodeTarget, ratio >= kDecodeTarget ? "met" : "MISSED");
  return ratio >= kDecodeTarget;
}

}  // namespace

int main() {
  const bool small = Run(640, 480);
  const bool large = Run(1280, 720);
  return small && large ? 0 : 1;
}
