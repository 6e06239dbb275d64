// The host's per-picture steps one after another, to show what each adds:
// JPEG decoding, the quarter turn and the fit into the plug-in's 352x288,
// for 640x480 and 1280x720 pictures at quality 80, beside a plain
// libturbojpeg decode of the same bytes in the same rounds. The pictures are
// kept between rounds, as the video component keeps them. The whole path's
// target is host_path_benchmark's; these figures have none.

#include <cstdio>
#include <vector>

#include "base/four_char_code.h"
#include "bench/video/picture_benchmark.h"
#include "components/video/jpeg_video_decoder.h"
#include "components/video/quartz_video_rotator.h"
#include "components/video/quartz_video_scaler.h"

namespace {

using component::VideoFrameData;

bool Run(int width, int height) {
  VideoFrameData jpeg;
  jpeg.width = width;
  jpeg.height = height;
  jpeg.format = base::FourCharCode("jpeg");
  jpeg.flags = 1;
  jpeg.data = bench::CameraLikeJpeg(width, height);

  bench::PlainJpegDecoder plain;
  component::JPEGVideoDecoder decoder;
  component::QuartzVideoRotator rotator;
  component::QuartzVideoScaler scaler(component::QuartzVideoScaler::kFit);
  VideoFrameData decoded, turned, scaled;
  scaled.width = 352;
  scaled.height = 288;
  const std::vector<double> seconds = bench::SecondsPerPicture({
      [&] { return plain.Decode(jpeg.data); },
      [&] { return decoder.Decode(jpeg, decoded); },
      [&] {
        return decoder.Decode(jpeg, decoded) &&
               rotator.Convert(decoded, turned);
      },
      [&] {
        return decoder.Decode(jpeg, decoded) &&
               rotator.Convert(decoded, turned) &&
               scaler.Convert(turned, scaled);
      },
  });
  if (seconds.empty()) {
    std::printf("%dx%d: a step failed\n", width, height);
    return false;
  }
  std::printf("%dx%d JPEG, quality 80, %zu bytes\n", width, height,
              jpeg.data.size());
  const char* steps[] = {"plain libturbojpeg decode", "decode", "decode + turn",
                         "decode + turn + scale"};
  for (size_t i = 0; i < seconds.size(); ++i) {
    std::printf("  %-26s %7.1f pictures/s  %6.2f ms", steps[i], 1 / seconds[i],
                seconds[i] * 1e3);
    if (i > 1)
      std::printf("  (+%.2f ms)", (seconds[i] - seconds[i - 1]) * 1e3);
    std::printf("\n");
  }
  std::printf("  ratio plain/decode %.2f\n", seconds[0] / seconds[1]);
  return true;
}

}  // namespace

int main() {
  return Run(640, 480) && Run(1280, 720) ? 0 : 1;
}
