// What the picture benchmarks share: a camera-like JPEG, the plain
// libturbojpeg decode every figure is set beside, and the timing, which
// takes the best of several rounds so that other load on the machine counts
// as little as it can.
#ifndef COMPONENTS_VIDEO_TEST_PICTURE_BENCHMARK_H_
#define COMPONENTS_VIDEO_TEST_PICTURE_BENCHMARK_H_

#include <turbojpeg.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

#include "components/video/test/test_jpeg.h"

namespace component {
namespace test {

// Smooth gradients with some texture, at quality 80.
inline std::vector<char> CameraLikeJpeg(int width, int height) {
  return TestJpeg(
      width, height,
      [&](int x, int y) {
        const uint32 texture = ((x * 7) ^ (y * 13)) & 31;
        return uint32(x * 255 / width) << 16 | uint32(y * 255 / height) << 8 |
               (128 + texture);
      },
      0.8f);
}

// libturbojpeg alone, decoding into 'RGBX' as the host's decoder does.
class PlainJpegDecoder {
 public:
  PlainJpegDecoder() : handle_(tjInitDecompress()) {}
  ~PlainJpegDecoder() { tjDestroy(handle_); }
  PlainJpegDecoder(const PlainJpegDecoder&) = delete;
  PlainJpegDecoder& operator=(const PlainJpegDecoder&) = delete;

  bool Decode(const std::vector<char>& jpeg) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(jpeg.data());
    int width, height, subsampling, colorspace;
    if (tjDecompressHeader3(handle_, bytes, jpeg.size(), &width, &height,
                            &subsampling, &colorspace) != 0)
      return false;
    pixels_.resize(size_t(width) * height * 4);
    return tjDecompress2(handle_, bytes, jpeg.size(), pixels_.data(), width,
                         width * 4, height, TJPF_RGBX, 0) == 0;
  }

 private:
  tjhandle handle_;
  std::vector<unsigned char> pixels_;
};

// Seconds per picture of the best round; -1 as soon as `work` fails.
inline double SecondsPerPicture(const std::function<bool()>& work) {
  constexpr int kRounds = 7;
  constexpr int kPicturesPerRound = 30;
  double best = 1e9;
  for (int round = 0; round < kRounds; ++round) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kPicturesPerRound; ++i) {
      if (!work())
        return -1;
    }
    const std::chrono::duration<double> took =
        std::chrono::steady_clock::now() - start;
    best = std::min(best, took.count() / kPicturesPerRound);
  }
  return best;
}

}  // namespace test
}  // namespace component

#endif  // COMPONENTS_VIDEO_TEST_PICTURE_BENCHMARK_H_
