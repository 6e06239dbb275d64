// The whole video road in one process over loopback: the synthetic camera,
// the phone's JPEG coding and sending with one picture in flight, the host's
// decoding and the frame file. For 640x480 and 1280x720 it gives the
// pictures per second that reach the frame file and the latency from the
// capture to the frame file (median and 99th percentile), beside a plain
// libturbojpeg encode at the phone's quality and decode of the same picture,
// measured in the same run.

#include <turbojpeg.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "base/color_utils.h"
#include "base/logging.h"
#include "base/test/scoped_env_var.h"
#include "base/test/scoped_test_dir.h"
#include "base/time.h"
#include "components/video/JPEGVideoEncoder.h"
#include "components/video/test/picture_benchmark.h"
#include "platform/avcapture/synthetic_camera.h"
#include "platform/defaults/user_defaults.h"
#include "platform/runtime_dir/runtime_dir.h"
#include "tests/video_road/video_road.h"

namespace {

// Fast enough that the road, not the camera, sets the pace.
constexpr double kCameraFramesPerSecond = 240;
constexpr double kWarmUpPictures = 10;
constexpr double kMeasureSeconds = 3;

// Notes, after the frame feed has written each picture, how long ago the
// phone took it from the camera.
class LatencyProbe : public component::VideoComponent::Observer {
 public:
  void videoComponentHasFrame(component::VideoComponent*,
                              const component::VideoFrameData& frame) override {
    latencies_us.push_back(base::TimeTicks::Now().microseconds() -
                           frame.timestamp);
  }
  std::vector<int64_t> latencies_us;
};

double Percentile(std::vector<int64_t> values, double fraction) {
  std::sort(values.begin(), values.end());
  const size_t index = std::min(values.size() - 1,
                                static_cast<size_t>(fraction * values.size()));
  return static_cast<double>(values[index]);
}

// libturbojpeg alone: the camera's picture as RGB coded at the phone's
// quality with 4:2:0 chroma, then decoded.
class PlainJpegRoundTrip {
 public:
  explicit PlainJpegRoundTrip(avcapture::Dimensions size)
      : size_(size),
        handle_(tjInitCompress()),
        rgb_(size_t(size.width) * size.height * 3) {
    auto picture = avcapture::PaintTestPattern(
        avcapture::kPixelFormat420YpCbCr8BiPlanarVideoRange, size, 0);
    // The sizes here have rows without gaps.
    color_utils::YUV420BiPlanarToRGB(
        reinterpret_cast<const char*>(picture->plane_address(0)),
        reinterpret_cast<const char*>(picture->plane_address(1)), rgb_.data(),
        size.width, size.height);
  }
  ~PlainJpegRoundTrip() { tjDestroy(handle_); }

  bool Run() {
    unsigned char* jpeg = nullptr;
    unsigned long length = 0;
    const int quality =
        static_cast<int>(component::JPEGVideoEncoder::kQuality * 100);
    if (tjCompress2(handle_, reinterpret_cast<unsigned char*>(rgb_.data()),
                    size_.width, size_.width * 3, size_.height, TJPF_RGB, &jpeg,
                    &length, TJSAMP_420, quality, 0) != 0)
      return false;
    const std::vector<char> bytes(jpeg, jpeg + length);
    tjFree(jpeg);
    return decoder_.Decode(bytes);
  }

 private:
  const avcapture::Dimensions size_;
  tjhandle handle_;
  std::vector<char> rgb_;
  component::test::PlainJpegDecoder decoder_;
};

bool Run(const char* preset) {
  avcapture::Dimensions size;
  avcapture::PresetDimensions(preset, &size);
  video_road::VideoRoad road(
      {avcapture::kSyntheticBackCameraID, preset, kCameraFramesPerSecond});
  LatencyProbe probe;
  road.AddHostObserver(&probe);
  const bool started = road.Start() && road.RunUntil([&] {
    return probe.latencies_us.size() >= kWarmUpPictures;
  });
  probe.latencies_us.clear();
  const auto start = std::chrono::steady_clock::now();
  std::chrono::duration<double> took{};
  road.RunUntil(
      [&] {
        took = std::chrono::steady_clock::now() - start;
        return took.count() >= kMeasureSeconds;
      },
      kMeasureSeconds + 5);
  road.RemoveHostObserver(&probe);
  if (!started || probe.latencies_us.empty()) {
    std::printf("%dx%d: the road did not stream\n", size.width, size.height);
    return false;
  }
  const double pictures_per_second = probe.latencies_us.size() / took.count();

  PlainJpegRoundTrip plain(size);
  const double plain_s =
      component::test::SecondsPerPicture([&] { return plain.Run(); });
  if (plain_s < 0) {
    std::printf("%dx%d: the plain round trip failed\n", size.width,
                size.height);
    return false;
  }
  std::printf("%dx%d synthetic camera, JPEG quality %.1f\n", size.width,
              size.height, component::JPEGVideoEncoder::kQuality);
  std::printf("  plain encode + decode   %7.1f pictures/s  %8.1f us/picture\n",
              1 / plain_s, plain_s * 1e6);
  std::printf("  camera to frame file    %7.1f pictures/s\n",
              pictures_per_second);
  std::printf("  latency median %.1f ms, 99th percentile %.1f ms\n",
              Percentile(probe.latencies_us, 0.5) / 1000,
              Percentile(probe.latencies_us, 0.99) / 1000);
  std::printf("  ratio road/plain %.2f\n", pictures_per_second * plain_s);
  return true;
}

}  // namespace

int main() {
  logging::SetMinLogLevel(logging::WARNING);
  // The frame file and the phone's settings go somewhere of the run's own.
  base::test::ScopedTestDir dir;
  base::test::ScopedEnvVar runtime(runtime_dir::kOverrideVariable,
                                   dir.path().c_str());
  defaults::UserDefaults::SetStandardProgram("video_road_benchmark_" +
                                             std::to_string(getpid()));
  const bool small = Run(avcapture::kSessionPreset640x480);
  const bool large = Run(avcapture::kSessionPreset1280x720);
  unlink(defaults::UserDefaults::Standard().path().c_str());
  return small && large ? 0 : 1;
}
