// For the tests of the camera screen and its settings overlay: the phone's
// application delegate with its real transport and components, connected
// over 127.0.0.1 to a scripted host that asks for video, the synthetic
// cameras framing only when stepped, and the run loop's timers on a manual
// clock. Main thread.
#ifndef LUMORAIPHONE_SOURCES_APP_CAMERA_SCREEN_TEST_FIXTURE_H_
#define LUMORAIPHONE_SOURCES_APP_CAMERA_SCREEN_TEST_FIXTURE_H_

#include <arpa/inet.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "LumoraiPhone/Sources/Settings.h"
#include "LumoraiPhone/Sources/app/LumoraAppDelegate.h"
#include "LumoraiPhone/Sources/app/LumoraViewController.h"
#include "LumoraiPhone/Sources/transport/AuthorizationTransport.h"
#include "LumoraiPhone/Sources/video/video_component.h"
#include "components/action_parsers.h"
#include "components/message_bytes.h"
#include "components/message_parser.h"
#include "platform/avcapture/camera_backend.h"
#include "platform/avcapture/synthetic_camera.h"
#include "platform/avcapture/test/scoped_manual_camera.h"
#include "platform/cf/clock.h"
#include "platform/cf/run_loop.h"
#include "platform/cf/test_util.h"
#include "platform/defaults/object.h"
#include "platform/defaults/user_defaults.h"
#include "platform/phone_audio/backend.h"
#include "platform/uikit/application.h"
#include "tests/peer/host_video_messages.h"
#include "tests/peer/scripted_host.h"
#include "transport/transport_constants.h"

namespace phone {
namespace test {

// A camera description as camera detection stores it.
inline defaults::ObjectPtr CameraDescription(
    const std::string& uid,
    const std::string& name,
    int position,
    const std::vector<std::string>& presets) {
  using defaults::Object;
  Object::Array names;
  for (const std::string& preset : presets)
    names.push_back(Object::String(preset));
  return Object::MakeDictionary({
      {kSourceAttributeUID, Object::String(uid)},
      {kSourceAttributeName, Object::String(name)},
      {kSourceAttributePosition, Object::Integer(position)},
      {kSourceAttributePresets, Object::MakeArray(std::move(names))},
  });
}

// The synthetic back camera with `back_presets`, and the front one with
// `front_presets` unless that is empty.
inline defaults::ObjectPtr SyntheticCameras(
    const std::vector<std::string>& back_presets,
    const std::vector<std::string>& front_presets) {
  defaults::Object::Array cameras = {CameraDescription(
      avcapture::kSyntheticBackCameraID, "Back Camera", 1, back_presets)};
  if (!front_presets.empty()) {
    cameras.push_back(CameraDescription(avcapture::kSyntheticFrontCameraID,
                                        "Front Camera", 2, front_presets));
  }
  return defaults::Object::MakeArray(std::move(cameras));
}

class CameraScreenTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    defaults::UserDefaults::SetStandardProgram("phone_camera_test_" +
                                               std::to_string(getpid()));
  }
  static void TearDownTestSuite() {
    unlink(defaults::UserDefaults::Standard().path().c_str());
  }
  void SetUp() override {
    loop_->SetClock(&clock_);
    Settings::removeObjectForKey(kSettingCameraUID);
    Settings::removeObjectForKey(kSettingCameraPreset);
    StoreCameras({avcapture::kSessionPresetLow, avcapture::kSessionPresetHigh},
                 {avcapture::kSessionPresetLow});
  }
  void TearDown() override {
    uikit::Application::shared().Terminate();
    while (uikit::AlertView* alert = uikit::Application::shared().topAlert())
      alert->dismissWithClickedButtonIndex(0, false);
    delegate_.reset();
    host_.reset();
    cf::RunPendingPasses(loop_);
    loop_->SetClock(nullptr);
  }

  // Before the camera screen's first appearance.
  void StoreCameras(const std::vector<std::string>& back_presets,
                    const std::vector<std::string>& front_presets) {
    cameras_ = SyntheticCameras(back_presets, front_presets);
    Settings::setArray(cameras_, kSettingVideoHardwareInfo);
  }

  void Launch() {
    delegate_ = std::make_unique<LumoraAppDelegate>(LumoraAppDelegate::Screens{
        &detecting_, &connect_, &camera_, [] { return true; }});
    uikit::Application::shared().Launch(delegate_.get());
    // The first start of a program version drops the description; camera
    // detection would store it again.
    Settings::setArray(cameras_, kSettingVideoHardwareInfo);
    delegate_->hardwareDetectionCompleted();
  }

  // Connects to a new host and runs until the camera has started.
  void Connect() {
    host_ = std::make_unique<transport::test::ScriptedHost>(
        transport::test::PeerVersion(2, 0));
    delegate_->transport()->connectToAddress(htonl(INADDR_LOOPBACK),
                                             host_->port());
    ASSERT_TRUE(RunUntil([&] { return Visible() == &camera_; }));
    host_->Send(transport::kVideoComponentID,
                transport::test::VideoCapabilityList(true, true));
    ASSERT_TRUE(RunUntil(
        [&] { return camera_.previewPlaceholder()->layer() != nullptr; }));
  }
  // The host drops the connection; runs until the connect screen is back.
  void Drop() {
    host_->Close();
    ASSERT_TRUE(RunUntil([&] { return Visible() == &connect_; }));
    while (uikit::AlertView* alert = uikit::Application::shared().topAlert())
      alert->dismissWithClickedButtonIndex(0, false);
  }

  bool RunUntil(const std::function<bool()>& done) {
    return cf::RunUntil(loop_, [&] {
      host_->Poll();
      return done();
    });
  }
  // Lets what is on its way arrive.
  void Settle() {
    for (int i = 0; i < 3; ++i) {
      cf::RunPendingPasses(loop_);
      host_->Poll();
    }
  }
  // Moves the manual clock on and runs the timers that came due.
  void Advance(double seconds) {
    clock_.Advance(cf::Seconds(seconds));
    cf::RunPendingPasses(loop_);
  }

  void HostSends(uint32_t action) {
    host_->Send(transport::kActionComponentID,
                component::MessageBytes(component::MessageParser(action)));
    Settle();
  }
  void HostSendsRecordTime(uint32_t milliseconds) {
    component::MessageParser message(4);
    component::ActionSyncRecordTimeParser::Write(&message, milliseconds);
    host_->Send(transport::kActionComponentID,
                component::MessageBytes(message));
    Settle();
  }
  // The actions the phone sent, in order.
  std::vector<uint32_t> ActionsSent() const {
    std::vector<uint32_t> actions;
    for (const auto& payload : host_->Received(transport::kActionComponentID)) {
      component::MessageParser message(
          reinterpret_cast<const char*>(payload.data()),
          static_cast<int>(payload.size()), false);
      actions.push_back(message.type());
    }
    return actions;
  }

  uikit::ViewController* Visible() const {
    return uikit::Application::shared().visibleViewController();
  }

  cf::RunLoop* loop_ = cf::RunLoop::Current();
  cf::ManualClock clock_;
  defaults::ObjectPtr cameras_;
  avcapture::test::ScopedManualCamera camera_frames_;
  phone_audio::Backend audio_{phone_audio::Backend::Clock::kManual};
  uikit::ViewController detecting_;
  uikit::ViewController connect_;
  LumoraViewController camera_;
  std::unique_ptr<LumoraAppDelegate> delegate_;
  std::unique_ptr<transport::test::ScriptedHost> host_;
};

}  // namespace test
}  // namespace phone

#endif  // LUMORAIPHONE_SOURCES_APP_CAMERA_SCREEN_TEST_FIXTURE_H_
