// The camera settings overlay that the camera screen lays over itself: a
// camera switch, a capture-quality (preset) switch and a row of toggles for
// the loudspeaker, the microphone mute and the flashlight, built from what
// the components can do. A camera or preset choice goes to the video
// component, which stores it and restarts the camera; the toggles drive the
// audio component and the torch and show the state read back from them.
// It observes the components only while shown. Main thread only.
#ifndef LUMORAIPHONE_SOURCES_APP_CAMERASETTINGSCONTROLLER_H_
#define LUMORAIPHONE_SOURCES_APP_CAMERASETTINGSCONTROLLER_H_

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "LumoraiPhone/Sources/audio/lumora_audio_component.h"
#include "LumoraiPhone/Sources/video/video_component.h"
#include "platform/defaults/object.h"
#include "platform/uikit/view.h"
#include "platform/uikit/view_controller.h"

namespace phone {

class XButtonGroupControl;

class CameraSettingsController : public uikit::ViewController,
                                 public VideoComponentObserver,
                                 public LumoraAudioComponentObserver {
 public:
  static constexpr int kTorchButtonTag = 100;
  static constexpr int kSpeakerButtonTag = 101;
  static constexpr int kMuteButtonTag = 102;

  // Reads the stored camera description.
  CameraSettingsController();
  ~CameraSettingsController() override;

  uikit::Label* chooseCameraLabel() const { return chooseCameraLabel_; }
  uikit::SegmentedControl* cameraSwitch() const { return cameraSwitch_; }
  uikit::Label* captureQualityLabel() const { return captureQualityLabel_; }
  uikit::SegmentedControl* presetSwitch() const { return presetSwitch_; }
  XButtonGroupControl* buttonGroup() const { return buttonGroup_; }
  uikit::Button* doneButton() const { return doneButton_; }
  const std::string& selectedSource() const { return selectedSource_; }
  const std::string& selectedPreset() const { return selectedPreset_; }

  // What the done button calls.
  void setDismissAction(std::function<void()> action) {
    dismissAction_ = std::move(action);
  }

  // Controls.
  void cameraChanged();
  void presetChanged();
  void speakerPressed(uikit::Button* button);
  void mutePressed(uikit::Button* button);
  void torchPressed(uikit::Button* button);
  void dismissPressed();

  // VideoComponentObserver.
  void videoComponentDidStart(VideoComponent* component) override;

  // LumoraAudioComponentObserver.
  void audioComponentRouteDidChange(LumoraAudioComponent* component) override;

 protected:
  std::unique_ptr<uikit::View> loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

 private:
  void stopObserving();
  void readSelection();
  void updateCameraSwitch();
  void updatePresetSwitch();
  void updateButtonsGroup();
  // The description selected in the camera switch; null when none is.
  const defaults::Object* selectedCamera() const;
  // The camera and preset that the switches ask for.
  void applySwitches();

  uikit::Label* chooseCameraLabel_ = nullptr;
  uikit::SegmentedControl* cameraSwitch_ = nullptr;
  uikit::Label* captureQualityLabel_ = nullptr;
  uikit::SegmentedControl* presetSwitch_ = nullptr;
  XButtonGroupControl* buttonGroup_ = nullptr;
  uikit::Button* doneButton_ = nullptr;
  std::function<void()> dismissAction_;
  const std::vector<defaults::ObjectPtr> videoSourceList_;
  std::string selectedSource_;
  std::string selectedPreset_;
  // The preset names the preset switch shows, in order.
  std::vector<std::string> listedPresets_;
  bool ignoreSwitchEvents_ = false;
  bool observing_ = false;
};

}  // namespace phone

#endif  // LUMORAIPHONE_SOURCES_APP_CAMERASETTINGSCONTROLLER_H_
