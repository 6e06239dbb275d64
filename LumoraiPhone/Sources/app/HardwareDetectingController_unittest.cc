/*
 * Runs the detection screen against fake cameras and checks the description it leaves in the
 * settings. Detect() installs the fake backend, puts the controller under a real application
 * delegate and turns the run loop until the delegate pushes the connect screen. The tests then
 * read the stored array back, or ask needDetectHardware() about another set of cameras. The
 * watchdog test builds the same scene by hand, since it needs a controller that ignores the start
 * notification and a clock it can move itself. The run loop, camera backend and settings are
 * shared by the tests, so the fixture resets them.
 */
#include "LumoraiPhone/Sources/app/HardwareDetectingController.h"

#include <unistd.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "LumoraiPhone/Sources/Settings.h"
#include "LumoraiPhone/Sources/app/LumoraAppDelegate.h"
#include "LumoraiPhone/Sources/app/LumoraViewController.h"
#include "platform/avcapture/camera_backend.h"
#include "platform/avcapture/capture_device.h"
#include "platform/avcapture/synthetic_camera.h"
#include "platform/cf/clock.h"
#include "platform/cf/run_loop.h"
#include "platform/cf/test_util.h"
#include "platform/defaults/user_defaults.h"
#include "platform/uikit/application.h"

namespace phone {
namespace {

using defaults::Object;

// Cameras that open at once with a fixed size per preset and never frame;
// the presets in `refused` cannot be delivered.
class FakeCameras : public avcapture::CameraBackend {
 public:
  struct Camera {
    std::string unique_id;
    std::vector<std::string> refused;
  };
  explicit FakeCameras(std::vector<Camera> cameras)
      : cameras_(std::move(cameras)) {}

  // The cameras differ only in identifier, name and torch. All three presets are offered for each,
  // even those in `refused`, so a refusal shows only when the stream is opened.
  std::vector<avcapture::CameraDescription> Cameras() override {
    std::vector<avcapture::CameraDescription> list;
    for (const Camera& camera : cameras_) {
      avcapture::CameraDescription description;
      description.unique_id = camera.unique_id;
      description.localized_name = "Camera " + camera.unique_id;
      description.model_id = "Model";
      description.has_torch = camera.unique_id == "a";
      description.presets = {avcapture::kSessionPresetLow,
                             avcapture::kSessionPresetMedium,
                             avcapture::kSessionPresetHigh};
      list.push_back(description);
    }
    return list;
  }
  // A null stream with the error filled in is the failed start that the controller must count as a
  // preset without a size. A preset missing from kSizes would make at() throw.
  std::unique_ptr<avcapture::CameraStream> Open(
      const std::string& unique_id,
      const std::string& preset,
      avcapture::FrameCallback,
      avcapture::StreamErrorCallback,
      avcapture::Error* error) override {
    for (const Camera& camera : cameras_) {
      if (camera.unique_id != unique_id)
        continue;
      for (const std::string& refused : camera.refused) {
        if (refused == preset) {
          error->description = "refused";
          return nullptr;
        }
      }
    }
    return std::make_unique<Stream>(kSizes.at(preset));
  }

  // Each preset has a size of its own, so a size stored under the wrong preset makes the
  // comparison fail.
  static inline const std::map<std::string, avcapture::Dimensions> kSizes = {
      {avcapture::kSessionPresetLow, {192, 144}},
      {avcapture::kSessionPresetMedium, {480, 360}},
      {avcapture::kSessionPresetHigh, {1280, 720}},
  };

 private:
  class Stream : public avcapture::CameraStream {
   public:
    explicit Stream(avcapture::Dimensions size) : size_(size) {}
    avcapture::FormatDescription format() const override {
      return {size_, avcapture::kPixelFormat420YpCbCr8BiPlanarVideoRange};
    }

   private:
    const avcapture::Dimensions size_;
  };

  const std::vector<Camera> cameras_;
};

class HardwareDetectingTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The process id gives each test run its own settings file, so runs side by side don't disturb
    // each other; the file is removed after the last test.
    defaults::UserDefaults::SetStandardProgram("phone_detect_test_" +
                                               std::to_string(getpid()));
  }
  static void TearDownTestSuite() {
    unlink(defaults::UserDefaults::Standard().path().c_str());
  }
  void SetUp() override {
    // With no stored description, the first detection of a test has to probe whatever cameras it
    // is given.
    Settings::removeObjectForKey(kSettingVideoHardwareInfo);
  }
  void TearDown() override {
    // The loop and the backend outlive a test, so the normal clock and the synthetic camera are
    // put back for whatever runs next.
    loop_->SetClock(nullptr);
    avcapture::SetCameraBackend(
        std::make_unique<avcapture::SyntheticCameraBackend>(
            avcapture::SyntheticCameraOptions()));
  }
  // Shows the detection screen and runs until the connect screen follows.
  bool Detect(std::vector<FakeCameras::Camera> cameras) {
    // The backend has to be in place before the window is shown, because viewWillAppear asks for
    // the devices.
    avcapture::SetCameraBackend(std::make_unique<FakeCameras>(cameras));
    HardwareDetectingController detecting;
    uikit::ViewController connect;
    LumoraViewController camera;
    // Declared after the screens it points to, so it is destroyed before them.
    LumoraAppDelegate delegate({&detecting, &connect, &camera, nullptr});
    uikit::Application::shared().setRootViewController(
        delegate.rootController());
    uikit::Application::shared().makeKeyAndVisible();
    const bool done = cf::RunUntil(loop_, [&] {
      return delegate.rootController()->topViewController() == &connect;
    });
    // The delegate and its screens are locals, so the shared application must let go of the root
    // controller before they are destroyed.
    uikit::Application::shared().setRootViewController(nullptr);
    return done;
  }
  static Object::Array Stored() {
    defaults::ObjectPtr stored =
        Settings::arrayForKey(kSettingVideoHardwareInfo);
    return stored ? stored->array() : Object::Array();
  }

  cf::RunLoop* loop_ = cf::RunLoop::Current();
};

// Builds the expected size data: width, then height, each as four bytes with the lowest first. For
// 480 x 360 that is e0 01 00 00 68 01 00 00.
std::vector<uint8_t> SizeBytes(int32_t width, int32_t height) {
  std::vector<uint8_t> bytes;
  for (int32_t value : {width, height}) {
    for (int shift = 0; shift < 32; shift += 8)
      bytes.push_back(
          static_cast<uint8_t>(static_cast<uint32_t>(value) >> shift));
  }
  return bytes;
}

// Two cameras with three presets each give the byte-exact description; a
// preset a camera cannot deliver is left out of its sizes.
TEST_F(HardwareDetectingTest, DescribesEveryCameraAndPreset) {
  // Camera b refuses its last preset, so detection must also complete when the final probe fails.
  ASSERT_TRUE(Detect({{"a", {}}, {"b", {avcapture::kSessionPresetHigh}}}));
  const Object::Array stored = Stored();
  ASSERT_EQ(2u, stored.size());
  const struct {
    const char* uid;
    bool torch;
    std::vector<std::string> sized;
  } kExpected[] = {
      {"a",
       true,
       {avcapture::kSessionPresetLow, avcapture::kSessionPresetMedium,
        avcapture::kSessionPresetHigh}},
      {"b",
       false,
       {avcapture::kSessionPresetLow, avcapture::kSessionPresetMedium}},
  };
  for (size_t i = 0; i < 2; ++i) {
    const Object::Dictionary& camera = stored[i]->dictionary();
    EXPECT_EQ(kExpected[i].uid, camera.at(kSourceAttributeUID)->string());
    EXPECT_EQ(std::string("Camera ") + kExpected[i].uid,
              camera.at(kSourceAttributeName)->string());
    EXPECT_EQ("Model", camera.at(kSourceAttributeModelID)->string());
    EXPECT_EQ(0, camera.at(kSourceAttributePosition)->integer());
    EXPECT_EQ(kExpected[i].torch,
              camera.at(kSourceAttributeHasTorch)->boolean());
    // Three for both cameras, as the list holds the supported presets; the refusal by b shows only
    // in the missing size.
    EXPECT_EQ(3u, camera.at(kSourceAttributePresets)->array().size());
    // The attribute keys and one entry per preset that delivered.
    EXPECT_EQ(6 + kExpected[i].sized.size(), camera.size());
    for (const std::string& preset : kExpected[i].sized) {
      const avcapture::Dimensions size = FakeCameras::kSizes.at(preset);
      EXPECT_EQ(SizeBytes(size.width, size.height), camera.at(preset)->data())
          << kExpected[i].uid << " " << preset;
    }
  }
}

// Cameras already described (in any order) are not probed again; with no
// camera detection ends at once.
TEST_F(HardwareDetectingTest, NeedsDetectionOnlyForOtherCameras) {
  // Leaves a and b stored for the checks that follow.
  ASSERT_TRUE(Detect({{"a", {}}, {"b", {}}}));
  avcapture::SetCameraBackend(std::make_unique<FakeCameras>(
      std::vector<FakeCameras::Camera>{{"b", {}}, {"a", {}}}));
  HardwareDetectingController detecting;
  EXPECT_FALSE(detecting.needDetectHardware());
  // The count is still two, so only the identifiers can reveal the change.
  avcapture::SetCameraBackend(std::make_unique<FakeCameras>(
      std::vector<FakeCameras::Camera>{{"a", {}}, {"c", {}}}));
  EXPECT_TRUE(detecting.needDetectHardware());

  // Two cameras are stored and none is present, so detection is needed, finds nothing to probe and
  // stores an empty list. The second run then finds zero against zero and goes straight on to the
  // connect screen.
  ASSERT_TRUE(Detect({}));
  EXPECT_TRUE(Stored().empty());
  ASSERT_TRUE(Detect({}));
}

// A session whose start is never heard of: each probe ends at the watchdog,
// on the manual clock, and detection completes with nothing described.
TEST_F(HardwareDetectingTest, WatchdogEndsASilentProbe) {
  class SilentStart : public HardwareDetectingController {
   public:
    // Without the base method no size is recorded and no stop is requested, which leaves the probe
    // to the watchdog.
    void AVCaptureSessionDidStartRunning(
        const avcapture::Notification&) override {}
  };
  cf::ManualClock clock;
  // Set before the window is shown, since the watchdog takes its due time from the loop's clock.
  loop_->SetClock(&clock);
  avcapture::SetCameraBackend(std::make_unique<FakeCameras>(
      std::vector<FakeCameras::Camera>{{"a", {}}}));
  SilentStart detecting;
  uikit::ViewController connect;
  LumoraViewController camera;
  LumoraAppDelegate delegate({&detecting, &connect, &camera, nullptr});
  uikit::Application::shared().setRootViewController(delegate.rootController());
  uikit::Application::shared().makeKeyAndVisible();
  // Virtual time in steps until the connect screen follows.
  double elapsed = 0;
  // The 60 second limit ends the loop if the connect screen never comes; the bounds below then
  // fail the test.
  while (delegate.rootController()->topViewController() != &connect &&
         elapsed < 60) {
    clock.Advance(cf::Seconds(0.1));
    elapsed += 0.1;
    cf::RunPendingPasses(loop_);
  }
  // One probe per preset (low, medium and high), each its full time.
  const double probes = 3 * HardwareDetectingController::kProbeTimeout;
  // Three probes of 5 seconds make 15, so the sum must lie between 14.95 and 15.5. The slack below
  // takes up the rounding of repeated 0.1 steps, the slack above the few extra steps between
  // probes.
  EXPECT_GT(elapsed, probes - 0.05);
  EXPECT_LT(elapsed, probes + 0.5);
  uikit::Application::shared().setRootViewController(nullptr);
  EXPECT_TRUE(Stored().empty());
}

}  // namespace
}  // namespace phone
