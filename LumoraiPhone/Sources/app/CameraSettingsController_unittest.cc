#include "LumoraiPhone/Sources/app/CameraSettingsController.h"

#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "LumoraiPhone/Sources/app/XButtonGroupControl.h"
#include "LumoraiPhone/Sources/app/camera_screen_test_fixture.h"
#include "LumoraiPhone/Sources/audio/lumora_audio_component.h"

namespace phone {
namespace {

using avcapture::kSessionPreset640x480;
using avcapture::kSessionPresetHigh;
using avcapture::kSessionPresetLow;
using avcapture::kSessionPresetMedium;

std::tuple<float, float, float, float> Tuple(const cg::Rect& r) {
  return {r.x, r.y, r.width, r.height};
}

class CameraSettingsTest : public test::CameraScreenTest {
 protected:
  // Connects and opens the overlay from the camera screen.
  void Show() {
    Launch();
    Connect();
    delegate_->videoComponent()->addObserver(&starts_);
    ASSERT_TRUE(camera_.cameraSettingsButton()->tap());
    settings_ = camera_.cameraSettingsController();
    ASSERT_EQ(camera_.view(), settings_->view()->superview());
  }
  // Touches a segment and runs until the camera has started again.
  bool TouchAndRestart(uikit::SegmentedControl* control, int segment) {
    const int before = starts_.count;
    return control->touchSegment(segment) &&
           RunUntil([&] { return starts_.count > before; });
  }
  // The camera that runs: its unique id, its preset and the size it
  // delivers, which must be the preset's.
  void ExpectCamera(const std::string& source, const std::string& preset) {
    VideoComponent* video = delegate_->videoComponent();
    EXPECT_EQ(source, video->source().value_or(""));
    EXPECT_EQ(preset, video->preset().value_or(""));
    avcapture::Dimensions size;
    ASSERT_TRUE(avcapture::PresetDimensions(preset, &size));
    EXPECT_EQ(size.width, video->videoDimensions().width) << preset;
    EXPECT_EQ(size.height, video->videoDimensions().height) << preset;
  }
  std::vector<std::string> ButtonTitles() const {
    std::vector<std::string> titles;
    for (uikit::Button* button : settings_->buttonGroup()->items())
      titles.push_back(button->currentTitle());
    return titles;
  }

  struct StartCount : VideoComponentObserver {
    void videoComponentDidStart(VideoComponent*) override { ++count; }
    int count = 0;
  };

  CameraSettingsController* settings_ = nullptr;
  StartCount starts_;
};

TEST_F(CameraSettingsTest, CameraSwitchOnlyWithSeveralCameras) {
  const struct {
    std::vector<std::string> back;
    std::vector<std::string> front;    // no front camera when empty
    std::vector<std::string> cameras;  // none when the switch is hidden
  } kCases[] = {
      {{kSessionPresetLow, kSessionPresetHigh},
       {kSessionPresetLow},
       {"Back camera", "Front camera"}},
      {{kSessionPresetMedium, kSessionPreset640x480}, {}, {}},
      {{kSessionPresetLow}, {}, {}},
  };
  for (const auto& c : kCases) {
    StoreCameras(c.back, c.front);
    CameraSettingsController overlay;
    overlay.view();
    overlay.NotifyWillAppear(false);
    const bool cameras = !c.cameras.empty();
    EXPECT_EQ(!cameras, overlay.cameraSwitch()->hidden()) << c.back.size();
    EXPECT_EQ(!cameras, overlay.chooseCameraLabel()->hidden());
    if (cameras) {
      EXPECT_EQ(c.cameras, overlay.cameraSwitch()->segments());
      EXPECT_GE(overlay.cameraSwitch()->frame().width, 300);
    }
    // Without a running camera none is selected, so no preset is offered.
    EXPECT_TRUE(overlay.presetSwitch()->segments().empty());
    EXPECT_TRUE(overlay.presetSwitch()->hidden());
    overlay.NotifyWillDisappear(false);
  }
}

TEST_F(CameraSettingsTest, ShownOverTheRunningCamera) {
  StoreCameras({kSessionPresetMedium, kSessionPreset640x480, kSessionPresetLow},
               {kSessionPresetLow});
  Show();
  EXPECT_EQ((std::vector<std::string>{"Back camera", "Front camera"}),
            settings_->cameraSwitch()->segments());
  EXPECT_EQ(0, settings_->cameraSwitch()->selectedSegmentIndex());
  EXPECT_EQ((std::vector<std::string>{"Preset.Medium", "???", "Preset.Low"}),
            settings_->presetSwitch()->segments());
  EXPECT_EQ(0, settings_->presetSwitch()->selectedSegmentIndex());
  EXPECT_FALSE(settings_->presetSwitch()->hidden());
  EXPECT_EQ(settings_->cameraSwitch()->frame().width,
            settings_->presetSwitch()->frame().width);
  EXPECT_TRUE(camera_.cameraSettingsButton()->hidden());
  // The rebuild while appearing asks for no camera change.
  EXPECT_EQ(kSessionPresetMedium, delegate_->videoComponent()->preset());

  // Over the whole camera screen, which stays the screen shown.
  EXPECT_EQ(camera_.view()->subviews().back(), settings_->view());
  EXPECT_EQ(Tuple(camera_.view()->frame()), Tuple(settings_->view()->frame()));
  EXPECT_EQ(&camera_, Visible());
  EXPECT_TRUE(settings_->doneButton()->tap());
  EXPECT_EQ(nullptr, settings_->view()->superview());
  EXPECT_FALSE(camera_.cameraSettingsButton()->hidden());
}

struct CameraChange {
  std::vector<std::string> front;
  const char* preset;  // the front camera's after the change
};

class CameraChangeTest : public CameraSettingsTest,
                         public testing::WithParamInterface<CameraChange> {};

// A camera with fewer presets gets the preset of the same name, else its
// first; the camera restarts with it and the switches follow.
TEST_P(CameraChangeTest, KeepsAValidPreset) {
  const CameraChange& c = GetParam();
  StoreCameras({kSessionPresetLow, kSessionPresetHigh}, c.front);
  Show();
  ASSERT_TRUE(TouchAndRestart(settings_->presetSwitch(), 1));
  ExpectCamera(avcapture::kSyntheticBackCameraID, kSessionPresetHigh);
  EXPECT_EQ(1, settings_->presetSwitch()->selectedSegmentIndex());

  ASSERT_TRUE(TouchAndRestart(settings_->cameraSwitch(), 1));
  ExpectCamera(avcapture::kSyntheticFrontCameraID, c.preset);
  EXPECT_EQ(avcapture::kSyntheticFrontCameraID,
            Settings::stringForKey(kSettingCameraUID)->string());
  EXPECT_EQ(c.preset, Settings::stringForKey(kSettingCameraPreset)->string());
  // A single preset offers no choice.
  EXPECT_EQ(c.front.size() > 1, !settings_->presetSwitch()->hidden());
  EXPECT_EQ(c.front.size(), settings_->presetSwitch()->segments().size());
  // The front camera has no torch.
  EXPECT_EQ((std::vector<std::string>{"Speaker", "Mute"}), ButtonTitles());
}

INSTANTIATE_TEST_SUITE_P(
    FrontPresets,
    CameraChangeTest,
    testing::Values(CameraChange{{kSessionPresetLow}, kSessionPresetLow},
                    CameraChange{{kSessionPresetLow, kSessionPresetHigh},
                                 kSessionPresetHigh}));

// The toggles show the state read back from the components.
TEST_F(CameraSettingsTest, TogglesFollowTheComponents) {
  Show();
  XButtonGroupControl* group = settings_->buttonGroup();
  EXPECT_EQ((std::vector<std::string>{"Speaker", "Mute", "Flashlight"}),
            ButtonTitles());
  EXPECT_EQ(286, group->frame().width);
  EXPECT_EQ(72, group->frame().height);
  EXPECT_EQ(20, group->frame().x);
  EXPECT_EQ(233, group->frame().y);

  LumoraAudioComponent* audio = delegate_->audioComponent();
  VideoComponent* video = delegate_->videoComponent();
  const struct {
    int tag;
    std::function<bool()> state;
  } kToggles[] = {
      {CameraSettingsController::kSpeakerButtonTag,
       [&] { return audio->speaker(); }},
      {CameraSettingsController::kMuteButtonTag,
       [&] { return audio->muteMicrophone(); }},
      {CameraSettingsController::kTorchButtonTag,
       [&] { return video->torch(); }},
  };
  for (const auto& toggle : kToggles) {
    for (bool on : {true, false}) {
      uikit::Button* button = nullptr;
      for (uikit::Button* item : group->items()) {
        if (item->tag() == toggle.tag)
          button = item;
      }
      ASSERT_NE(nullptr, button);
      EXPECT_TRUE(button->tap());
      EXPECT_EQ(on, toggle.state()) << toggle.tag;
      EXPECT_EQ(toggle.state(), group->isSelectedButtonWithTag(toggle.tag))
          << toggle.tag;
    }
  }

  // A route change made elsewhere shows on the speaker button.
  audio->setSpeaker(true);
  settings_->audioComponentRouteDidChange(audio);
  EXPECT_TRUE(group->isSelectedButtonWithTag(
      CameraSettingsController::kSpeakerButtonTag));
}

}  // namespace
}  // namespace phone
