// What the picture benchmarks share: camera-like pictures, the plain
// libturbojpeg work every figure is set beside, and the timing. Rounds of
// the measured jobs take turns, so that other load on the machine falls on
// each alike, and each job's figure is its best round.
#ifndef BENCH_VIDEO_PICTURE_BENCHMARK_H_
#define BENCH_VIDEO_PICTURE_BENCHMARK_H_

#include <turbojpeg.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

#include "components/video/test/test_jpeg.h"

namespace bench {

// Smooth gradients with some texture, at quality 80.
inline std::vector<char> CameraLikeJpeg(int width, int height) {
  return component::test::TestJpeg(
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

// libturbojpeg alone, coding ready R, G, B pixels with 4:2:0 chroma into a
// buffer it keeps.
class PlainJpegEncoder {
 public:
  PlainJpegEncoder() : handle_(tjInitCompress()) {}
  ~PlainJpegEncoder() { tjDestroy(handle_); }
  PlainJpegEncoder(const PlainJpegEncoder&) = delete;
  PlainJpegEncoder& operator=(const PlainJpegEncoder&) = delete;

  bool Encode(const std::vector<char>& rgb,
              int width,
              int height,
              int quality) {
    buffer_.resize(tjBufSize(width, height, TJSAMP_420));
    unsigned char* out = buffer_.data();
    size_ = buffer_.size();
    return tjCompress2(handle_,
                       reinterpret_cast<const unsigned char*>(rgb.data()),
                       width, width * 3, height, TJPF_RGB, &out, &size_,
                       TJSAMP_420, quality, TJFLAG_NOREALLOC) == 0;
  }

  // The last picture coded.
  std::vector<char> jpeg() const {
    return std::vector<char>(buffer_.begin(), buffer_.begin() + size_);
  }

 private:
  tjhandle handle_;
  std::vector<unsigned char> buffer_;
  unsigned long size_ = 0;
};

// Seconds per picture of each job's best round, the jobs' rounds taking
// turns; empty as soon as a job fails.
inline std::vector<double> SecondsPerPicture(
    const std::vector<std::function<bool()>>& jobs) {
  constexpr int kRounds = 9;
  constexpr int kPicturesPerRound = 20;
  std::vector<double> best(jobs.size(), 1e9);
  for (int round = 0; round < kRounds; ++round) {
    for (size_t job = 0; job < jobs.size(); ++job) {
      const auto start = std::chrono::steady_clock::now();
      for (int i = 0; i < kPicturesPerRound; ++i) {
        if (!jobs[job]())
          return {};
      }
      const std::chrono::duration<double> took =
          std::chrono::steady_clock::now() - start;
      best[job] = std::min(best[job], took.count() / kPicturesPerRound);
    }
  }
  return best;
}

// "met" or "MISSED", for a figure against its target.
inline const char* Verdict(bool met) {
  return met ? "met" : "MISSED";
}

}  // namespace bench

#endif  // BENCH_VIDEO_PICTURE_BENCHMARK_H_
