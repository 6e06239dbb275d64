// The whole video road at 1280x720 with the phone and the host in two
// processes over 127.0.0.1, as deployed: the synthetic camera, the phone's
// JPEG coding and sending with one picture in flight, the host's decoding
// and the frame file. With the camera at 30 pictures/s it gives the latency
// from the capture to the frame file (median and 99th percentile, target
// under 10 ms); with the camera at 240 pictures/s the highest rate that
// reaches the frame file (target at least 60 pictures/s). Beside them, in
// the same run: libturbojpeg alone coding the same picture from RGB at the
// phone's quality and decoding it.
//
// The benchmark runs itself a second time as the phone:
//   video_road_benchmark --phone PORT PRESET FRAMES_PER_SECOND SETTINGS

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/color_utils.h"
#include "base/logging.h"
#include "base/test/scoped_env_var.h"
#include "base/test/scoped_test_dir.h"
#include "base/time.h"
#include "bench/video/picture_benchmark.h"
#include "components/video/JPEGVideoEncoder.h"
#include "platform/avcapture/synthetic_camera.h"
#include "platform/defaults/user_defaults.h"
#include "platform/runtime_dir/runtime_dir.h"
#include "tests/video_road/video_road.h"

extern char** environ;

namespace {

constexpr double kLatencyTargetMs = 10;
constexpr double kRateTarget = 60;
constexpr size_t kWarmUpPictures = 10;
// Long enough at 30/s that the 99th percentile is not just the slowest
// picture or two.
constexpr double kMeasureSeconds = 15;
// Longer than any run; the host ends the phone before.
constexpr double kPhoneSeconds = 60;

// Notes, after the frame feed has written each picture, how long ago the
// phone took it from the camera (both read the same monotonic clock).
class LatencyProbe : public component::VideoComponent::Observer {
 public:
  void videoComponentHasFrame(component::VideoComponent*,
                              const component::VideoFrameData& frame) override {
    latencies_us.push_back(base::TimeTicks::Now().microseconds() -
                           frame.timestamp);
  }
  std::vector<int64_t> latencies_us;
};

double PercentileMs(std::vector<int64_t> values, double fraction) {
  std::sort(values.begin(), values.end());
  const size_t index = std::min(values.size() - 1,
                                static_cast<size_t>(fraction * values.size()));
  return static_cast<double>(values[index]) / 1000;
}

int RunPhone(char** argv) {
  defaults::UserDefaults::SetStandardProgram(argv[5]);
  video_road::PhoneEnd phone({avcapture::kSyntheticBackCameraID, argv[3],
                              std::strtod(argv[4], nullptr)});
  phone.Connect(std::atoi(argv[2]));
  video_road::RunUntil([] { return false; }, kPhoneSeconds);
  return 0;
}

struct Road {
  double pictures_per_second = 0;
  double median_ms = 0;
  double p99_ms = 0;
};

// The host here, the phone in a child process at `frames_per_second`.
bool RunRoad(const char* self,
             const std::string& settings,
             const char* preset,
             double frames_per_second,
             Road* road) {
  video_road::HostEnd host;
  LatencyProbe probe;
  host.AddObserver(&probe);
  const std::string port = std::to_string(host.Listen());
  const std::string rate = std::to_string(frames_per_second);
  const char* args[] = {self,         "--phone",        port.c_str(), preset,
                        rate.c_str(), settings.c_str(), nullptr};
  pid_t phone = 0;
  if (port == "0" || posix_spawn(&phone, self, nullptr, nullptr,
                                 const_cast<char**>(args), environ) != 0) {
    host.RemoveObserver(&probe);
    return false;
  }
  const bool streaming = video_road::RunUntil(
      [&] { return probe.latencies_us.size() >= kWarmUpPictures; });
  probe.latencies_us.clear();
  const auto start = std::chrono::steady_clock::now();
  std::chrono::duration<double> took{};
  video_road::RunUntil(
      [&] {
        took = std::chrono::steady_clock::now() - start;
        return took.count() >= kMeasureSeconds;
      },
      kMeasureSeconds + 5);
  host.RemoveObserver(&probe);
  kill(phone, SIGTERM);
  waitpid(phone, nullptr, 0);
  if (!streaming || probe.latencies_us.empty())
    return false;
  road->pictures_per_second = probe.latencies_us.size() / took.count();
  road->median_ms = PercentileMs(probe.latencies_us, 0.5);
  road->p99_ms = PercentileMs(probe.latencies_us, 0.99);
  return true;
}

// libturbojpeg alone: the camera's picture as RGB coded at the phone's
// quality, then decoded.
double PlainRoundTripSeconds(avcapture::Dimensions size) {
  auto picture = avcapture::PaintTestPattern(
      avcapture::kPixelFormat420YpCbCr8BiPlanarVideoRange, size, 0);
  std::vector<char> rgb(size_t(size.width) * size.height * 3);
  // The sizes here have rows without gaps.
  color_utils::YUV420BiPlanarToRGB(
      reinterpret_cast<const char*>(picture->plane_address(0)),
      reinterpret_cast<const char*>(picture->plane_address(1)), rgb.data(),
      size.width, size.height);
  bench::PlainJpegEncoder encoder;
  bench::PlainJpegDecoder decoder;
  const int quality =
      static_cast<int>(component::JPEGVideoEncoder::kQuality * 100);
  const std::vector<double> seconds = bench::SecondsPerPicture({[&] {
    return encoder.Encode(rgb, size.width, size.height, quality) &&
           decoder.Decode(encoder.jpeg());
  }});
  return seconds.empty() ? -1 : seconds[0];
}

}  // namespace

int main(int argc, char** argv) {
  logging::SetMinLogLevel(logging::WARNING);
  if (argc == 6 && std::strcmp(argv[1], "--phone") == 0)
    return RunPhone(argv);

  // The frame file and the phone's settings go somewhere of the run's own.
  base::test::ScopedTestDir dir;
  base::test::ScopedEnvVar runtime(runtime_dir::kOverrideVariable,
                                   dir.path().c_str());
  const std::string settings =
      "video_road_benchmark_" + std::to_string(getpid());
  defaults::UserDefaults::SetStandardProgram(settings);
  const char* preset = avcapture::kSessionPreset1280x720;
  Road paced, flat_out;
  const bool ran = RunRoad(argv[0], settings, preset, 30, &paced) &&
                   RunRoad(argv[0], settings, preset, 240, &flat_out);
  unlink(defaults::UserDefaults::Standard().path().c_str());
  const double plain_s = PlainRoundTripSeconds({1280, 720});
  if (!ran || plain_s < 0) {
    std::printf("1280x720: the road did not stream\n");
    return 1;
  }
  std::printf("1280x720 synthetic camera, JPEG quality %.1f, two processes\n",
              component::JPEGVideoEncoder::kQuality);
  std::printf("  plain encode + decode        %7.1f pictures/s  %6.2f ms\n",
              1 / plain_s, plain_s * 1e3);
  std::printf(
      "  camera at 30/s: latency median %.1f ms, 99th percentile %.1f ms "
      "(target < %.0f ms): %s\n",
      paced.median_ms, paced.p99_ms, kLatencyTargetMs,
      bench::Verdict(paced.p99_ms < kLatencyTargetMs));
  std::printf("  ratio plain/median latency %.2f\n",
              plain_s * 1e3 / paced.median_ms);
  std::printf(
      "  camera at 240/s: %.1f pictures/s reach the frame file (target >= "
      "%.0f): %s; latency median %.1f ms, 99th percentile %.1f ms\n",
      flat_out.pictures_per_second, kRateTarget,
      bench::Verdict(flat_out.pictures_per_second >= kRateTarget),
      flat_out.median_ms, flat_out.p99_ms);
  return 0;
}
