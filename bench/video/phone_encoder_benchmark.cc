// The phone's JPEG coding of camera pictures: JPEGVideoEncoder::Encode on
// the synthetic camera's '420v' pictures at 640x480, 1280x720 and 1920x1080,
// one encoder kept as the video component keeps it, beside libturbojpeg
// coding the same picture from ready R, G, B pixels at the same quality, in
// the same rounds. The encoder must take at most 1.3 times as long. It
// says which route the encoder took: from R, G, B, whose JPEG is that of
// plain libturbojpeg, or straight from the luma and chroma planes.

#include <cstdio>
#include <cstring>
#include <vector>

#include "base/color_utils.h"
#include "base/four_char_code.h"
#include "bench/video/picture_benchmark.h"
#include "components/video/JPEGVideoEncoder.h"
#include "platform/avcapture/synthetic_camera.h"

namespace {

constexpr double kTarget = 1.3;

bool Run(int width, int height) {
  const avcapture::Dimensions size{width, height};
  const std::shared_ptr<avcapture::PixelBuffer> camera =
      avcapture::PaintTestPattern(
          avcapture::kPixelFormat420YpCbCr8BiPlanarVideoRange, size, 0);
  // The picture as the phone's video component hands it over: the whole
  // camera buffer, descriptor and planes.
  component::VideoFrameData frame;
  frame.width = width;
  frame.height = height;
  frame.format = base::FourCharCode("420v");
  camera->LockBaseAddress();
  frame.data.resize(camera->data_size());
  std::memcpy(frame.data.data(), camera->base_address(), camera->data_size());
  camera->UnlockBaseAddress();

  // The same picture as ready R, G, B; the sizes here have rows without
  // gaps.
  std::vector<char> rgb(size_t(width) * height * 3);
  color_utils::YUV420BiPlanarToRGB(
      reinterpret_cast<const char*>(camera->plane_address(0)),
      reinterpret_cast<const char*>(camera->plane_address(1)), rgb.data(),
      width, height);

  const int quality =
      static_cast<int>(component::JPEGVideoEncoder::kQuality * 100);
  bench::PlainJpegEncoder plain;
  component::JPEGVideoEncoder encoder;
  component::VideoFrameData jpeg;
  const std::vector<double> seconds = bench::SecondsPerPicture({
      [&] { return plain.Encode(rgb, width, height, quality); },
      [&] { return encoder.Encode(frame, jpeg); },
  });
  if (seconds.empty()) {
    std::printf("%dx%d: a step failed\n", width, height);
    return false;
  }
  const double ratio = seconds[1] / seconds[0];
  const char* route =
      jpeg.data == plain.jpeg() ? "from R, G, B" : "from the planes";
  std::printf("%dx%d '420v' camera picture, quality %d, %zu bytes of JPEG\n",
              width, height, quality, jpeg.data.size());
  std::printf("  plain libturbojpeg from RGB  %7.1f pictures/s  %6.2f ms\n",
              1 / seconds[0], seconds[0] * 1e3);
  std::printf(
      "  JPEGVideoEncoder::Encode     %7.1f pictures/s  %6.2f ms (%s)\n",
      1 / seconds[1], seconds[1] * 1e3, route);
  std::printf("  ratio encoder/plain %.2f (target <= %.2f): %s\n", ratio,
              kTarget, bench::Verdict(ratio <= kTarget));
  return true;
}

}  // namespace

int main() {
  return Run(640, 480) && Run(1280, 720) && Run(1920, 1080) ? 0 : 1;
}
