#include "tests/video_road/video_road.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/four_char_code.h"
#include "base/test/scoped_env_var.h"
#include "base/test/scoped_test_dir.h"
#include "platform/avcapture/synthetic_camera.h"
#include "platform/defaults/user_defaults.h"
#include "platform/runtime_dir/runtime_dir.h"

extern char** environ;

namespace video_road {
namespace {

struct Rgb {
  int r;
  int g;
  int b;
};

// Within JPEG's error on a flat area.
bool Near(Rgb got, Rgb want) {
  return std::abs(got.r - want.r) <= 40 && std::abs(got.g - want.g) <= 40 &&
         std::abs(got.b - want.b) <= 40;
}

// Keeps the last picture the host's observers got.
class PictureLog : public component::VideoComponent::Observer {
 public:
  void videoComponentHasFrame(component::VideoComponent*,
                              const component::VideoFrameData& frame) override {
    ++count;
    last = frame;
  }

  // The decoded pictures are 'RGBX' as decoded; turning draws them with
  // the first byte spare or alpha ('XRGB', 'PRGB').
  Rgb At(uint32_t x, uint32_t y) const {
    const size_t stride = last.stride > 0 ? last.stride : last.width * 4;
    const auto* p = reinterpret_cast<const uint8_t*>(last.data.data()) +
                    y * stride + x * 4 +
                    (last.format == base::FourCharCode("RGBX") ? 0 : 1);
    return {p[0], p[1], p[2]};
  }

  int count = 0;
  component::VideoFrameData last;
};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class VideoRoadTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    defaults::UserDefaults::SetStandardProgram("video_road_test_" +
                                               std::to_string(getpid()));
  }
  static void TearDownTestSuite() {
    unlink(defaults::UserDefaults::Standard().path().c_str());
  }

  // Starts lumora-capture on the frame file of this test's runtime folder.
  pid_t StartCapture(int frames, const std::string& output) {
    std::vector<std::string> args = {LUMORA_CAPTURE_PATH,
                                     "--plugin",
                                     KESTOVA_VDIG_PATH,
                                     "--frames",
                                     std::to_string(frames),
                                     "--fps",
                                     "4",
                                     "--format",
                                     "ppm",
                                     "--output",
                                     output};
    std::vector<char*> argv;
    for (std::string& arg : args)
      argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ))
      return -1;
    return pid;
  }

  base::test::ScopedTestDir dir_;
  base::test::ScopedEnvVar runtime_{runtime_dir::kOverrideVariable,
                                    dir_.path().c_str()};
};

TEST_F(VideoRoadTest, BackCameraReachesTheHostAndACaptureApplication) {
  VideoRoad road(
      {avcapture::kSyntheticBackCameraID, avcapture::kSessionPresetHigh, 30});
  PictureLog pictures;
  road.AddHostObserver(&pictures);
  ASSERT_TRUE(road.Start());
  ASSERT_TRUE(road.RunUntil([&] { return pictures.count >= 3; }));
  EXPECT_EQ(pictures.last.width, 640u);
  EXPECT_EQ(pictures.last.height, 480u);
  // Upright: the white bar at the top left, the black one at the top right.
  EXPECT_TRUE(Near(pictures.At(40, 20), {255, 255, 255}));
  EXPECT_TRUE(Near(pictures.At(600, 20), {0, 0, 0}));

  const std::string frames = dir_.path() + "/frames";
  std::filesystem::create_directory(frames);
  constexpr int kFrames = 8;
  const pid_t capture = StartCapture(kFrames, frames);
  ASSERT_GT(capture, 0);
  int status = -1;
  EXPECT_TRUE(road.RunUntil(
      [&] { return waitpid(capture, &status, WNOHANG) == capture; }, 30));
  road.RemoveHostObserver(&pictures);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  // The moving box is in the band between the bars and the counter: rows
  // 160 to 200 of the plug-in's 320x240.
  const std::string head = "P6\n320 240\n255\n";
  std::vector<std::string> bands;
  for (int n = 1; n <= kFrames; ++n) {
    char name[32];
    snprintf(name, sizeof(name), "/frame-%04d.ppm", n);
    const std::string file = ReadFile(frames + name);
    ASSERT_EQ(file.substr(0, head.size()), head) << name;
    ASSERT_EQ(file.size(), head.size() + 320 * 240 * 3) << name;
    // The camera's picture, not the grey of a missing frame file: the white
    // bar at the top left.
    const auto* top_left =
        reinterpret_cast<const uint8_t*>(file.data() + head.size()) +
        (10 * 320 + 10) * 3;
    EXPECT_TRUE(Near({top_left[0], top_left[1], top_left[2]}, {255, 255, 255}))
        << name;
    bands.push_back(file.substr(head.size() + 170 * 320 * 3, 20 * 320 * 3));
  }
  // Over the two seconds of the capture the road has brought new pictures,
  // however slowly a loaded machine runs it.
  int changed = 0;
  for (size_t n = 1; n < bands.size(); ++n)
    changed += bands[n] != bands[n - 1];
  EXPECT_GE(changed, 1);
}

TEST_F(VideoRoadTest, FrontCameraPicturesArriveTurned) {
  VideoRoad road(
      {avcapture::kSyntheticFrontCameraID, avcapture::kSessionPresetLow, 30});
  PictureLog pictures;
  road.AddHostObserver(&pictures);
  ASSERT_TRUE(road.Start());
  ASSERT_TRUE(road.RunUntil([&] { return pictures.count >= 1; }));
  road.RemoveHostObserver(&pictures);
  EXPECT_EQ(pictures.last.width, 192u);
  EXPECT_EQ(pictures.last.height, 144u);
  // A half turn: the white bar at the bottom right, the black one at the
  // bottom left.
  EXPECT_TRUE(Near(pictures.At(180, 136), {255, 255, 255}));
  EXPECT_TRUE(Near(pictures.At(12, 136), {0, 0, 0}));
}

}  // namespace
}  // namespace video_road
