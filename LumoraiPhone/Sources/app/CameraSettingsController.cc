/*
 * Shows an overlay with a camera switch, a quality switch and a row of toggle buttons, and applies
 * each choice at once. The camera list is read at construction, while the running source and
 * preset are read from the video component when the screen appears and whenever that component
 * reports a start. A tap on either switch asks the component for a source and preset together, and
 * its start report then rebuilds the preset switch and the buttons. The preset switch depends on
 * the camera switch, so the latter must be filled first. The components are observed only between
 * appearing and disappearing.
 */
#include "LumoraiPhone/Sources/app/CameraSettingsController.h"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <optional>

#include "LumoraiPhone/Sources/Settings.h"
#include "LumoraiPhone/Sources/app/LumoraAppDelegate.h"
#include "LumoraiPhone/Sources/app/XButtonGroupControl.h"
#include "LumoraiPhone/Sources/video/camera_descriptions.h"
#include "platform/avcapture/camera_backend.h"
#include "platform/localized/localized.h"

namespace phone {
namespace {

// The overlay covers the camera screen, whose status bar is hidden.
constexpr cg::Rect kOverlayFrame = {0, 0, uikit::ViewController::kScreenWidth,
                                    uikit::ViewController::kScreenHeight + 20};
// Each caption stands 24 points above its switch: 16 and 40 for the camera, 100 and 124 for the
// quality.
constexpr cg::Rect kChooseCameraFrame = {20, 16, 300, 20};
constexpr cg::Rect kCameraSwitchFrame = {20, 40, 300, 36};
constexpr cg::Rect kCaptureQualityFrame = {20, 100, 300, 20};
constexpr cg::Rect kPresetSwitchFrame = {20, 124, 300, 36};
constexpr cg::Rect kDoneFrame = {386, 16, 74, 36};
constexpr cg::Point kButtonGroupOrigin = {20, 233};
constexpr EdgeInsets kButtonGroupInsets = {3, 8, 11, 8};
constexpr float kMinimumSwitchWidth = 300;
// What a segment takes when a switch is sized to its segments.
constexpr float kSegmentFitWidth = 110;

// Null when there is no application delegate, or when it has no video component, so each caller
// checks before use.
VideoComponent* Video() {
  LumoraAppDelegate* app = LumoraAppDelegate::instance();
  return app ? app->videoComponent() : nullptr;
}

LumoraAudioComponent* Audio() {
  LumoraAppDelegate* app = LumoraAppDelegate::instance();
  return app ? app->audioComponent() : nullptr;
}

// Positions 1 and 2 get localized titles. With another position, or none, the camera goes by the
// name in its own description.
std::string CameraTitle(const defaults::Object& camera) {
  const defaults::Object* position = CameraField(
      camera, kSourceAttributePosition, defaults::Object::Kind::kInteger);
  if (position && position->integer() == 1)
    return localized::Text("Back camera");
  if (position && position->integer() == 2)
    return localized::Text("Front camera");
  return CameraString(camera, kSourceAttributeName);
}

std::string PresetTitle(const std::string& preset) {
  if (preset == avcapture::kSessionPresetLow)
    return localized::Text("Preset.Low");
  if (preset == avcapture::kSessionPresetMedium)
    return localized::Text("Preset.Medium");
  if (preset == avcapture::kSessionPresetHigh)
    return localized::Text("Preset.High");
  // A preset other than these three still gets a title, so it keeps its segment and the segment
  // numbers go on matching listedPresets_.
  return localized::Text("???");
}

void SetWidth(uikit::View* view, float width) {
  cg::Rect frame = view->frame();
  frame.width = width;
  view->setFrame(frame);
}

// Asks for the opposite of what the button shows, then shows what the
// component reports, which may have refused.
void Toggle(uikit::Button* button,
            const std::function<void(bool)>& set,
            const std::function<bool()>& state) {
  set(!button->selected());
  button->setSelected(state());
}

std::unique_ptr<uikit::Label> Caption(const cg::Rect& frame) {
  auto caption = std::make_unique<uikit::Label>(frame);
  caption->setColors("white", "");
  return caption;
}

}  // namespace

CameraSettingsController::CameraSettingsController()
    : videoSourceList_(StoredCameras()) {
  setTitle("Camera settings");
}

// Covers a screen destroyed without viewWillDisappear(), which would otherwise leave the
// components with a dangling observer.
CameraSettingsController::~CameraSettingsController() {
  stopObserving();
}

std::unique_ptr<uikit::View> CameraSettingsController::loadView() {
  auto view = std::make_unique<uikit::Label>(kOverlayFrame);
  // The camera picture shows faintly through.
  view->setColors("white", "rgba(20, 28, 38, 235)");
  chooseCameraLabel_ = view->addSubview(Caption(kChooseCameraFrame));
  cameraSwitch_ = view->addSubview(
      std::make_unique<uikit::SegmentedControl>(kCameraSwitchFrame));
  cameraSwitch_->setAction(
      [this](uikit::SegmentedControl*) { cameraChanged(); });
  captureQualityLabel_ = view->addSubview(Caption(kCaptureQualityFrame));
  presetSwitch_ = view->addSubview(
      std::make_unique<uikit::SegmentedControl>(kPresetSwitchFrame));
  presetSwitch_->setAction(
      [this](uikit::SegmentedControl*) { presetChanged(); });
  doneButton_ = view->addSubview(std::make_unique<uikit::Button>(kDoneFrame));
  doneButton_->setTitle(localized::Text("Done"), uikit::kControlStateNormal);
  doneButton_->setAction([this](uikit::Button*) { dismissPressed(); });
  buttonGroup_ = view->addSubview(std::make_unique<XButtonGroupControl>());
  return view;
}

void CameraSettingsController::viewDidLoad() {
  captureQualityLabel_->setText(localized::Text("Capture quality"));
  chooseCameraLabel_->setText(localized::Text("Choose camera"));
  buttonGroup_->setContentEdgeInsets(kButtonGroupInsets);
}

void CameraSettingsController::viewWillAppear(bool) {
  // The selection is read first, because both switches choose their segment by comparing with it.
  readSelection();
  // Selecting a segment may run the switch's action. Without this guard, filling the switches
  // could call changeSource() although the user chose nothing.
  ignoreSwitchEvents_ = true;
  updateCameraSwitch();
  updatePresetSwitch();
  updateButtonsGroup();
  ignoreSwitchEvents_ = false;
  // The view can appear again without having disappeared; the controls are refreshed above, but
  // the observers are not added twice.
  if (observing_)
    return;
  observing_ = true;
  if (VideoComponent* video = Video())
    video->addObserver(this);
  if (LumoraAudioComponent* audio = Audio())
    audio->addObserver(this);
}

void CameraSettingsController::viewWillDisappear(bool) {
  stopObserving();
}

void CameraSettingsController::stopObserving() {
  // Both viewWillDisappear() and the destructor come here, so a second call has to do nothing.
  if (!observing_)
    return;
  observing_ = false;
  if (VideoComponent* video = Video())
    video->removeObserver(this);
  if (LumoraAudioComponent* audio = Audio())
    audio->removeObserver(this);
}

// An absent source or preset becomes an empty string, and so does a missing video component.
void CameraSettingsController::readSelection() {
  VideoComponent* video = Video();
  selectedSource_ = video ? video->source().value_or("") : "";
  selectedPreset_ = video ? video->preset().value_or("") : "";
}

// A new camera can have other presets and may lack a torch, so both controls are rebuilt after
// each start. The camera switch is left alone and keeps the segment the user tapped.
void CameraSettingsController::videoComponentDidStart(VideoComponent*) {
  readSelection();
  updatePresetSwitch();
  updateButtonsGroup();
}

// The speaker can go on or off without a press on this screen, so its button follows what the
// component reports.
void CameraSettingsController::audioComponentRouteDidChange(
    LumoraAudioComponent* component) {
  buttonGroup_->setSelected(component->speaker(), kSpeakerButtonTag);
}

// Segment i stands for videoSourceList_[i]. Null means that no segment is selected, as when the
// running source is not in the list; otherwise the object stays owned by the list.
const defaults::Object* CameraSettingsController::selectedCamera() const {
  const int index = cameraSwitch_->selectedSegmentIndex();
  if (index < 0 || static_cast<size_t>(index) >= videoSourceList_.size())
    return nullptr;
  return videoSourceList_[index].get();
}

// Both switches lead to the same step, because the component takes source and preset in one call.
void CameraSettingsController::cameraChanged() {
  if (!ignoreSwitchEvents_)
    applySwitches();
}

void CameraSettingsController::presetChanged() {
  if (!ignoreSwitchEvents_)
    applySwitches();
}

void CameraSettingsController::applySwitches() {
  const defaults::Object* camera = selectedCamera();
  VideoComponent* video = Video();
  // Without a selected camera there is no UID to ask for, so a tap on the preset switch alone
  // changes nothing then.
  if (!camera || !video)
    return;
  // The preset switch lists the presets of the camera that runs, which the
  // camera just chosen may not have: its preset of the same name is asked
  // for, else its first.
  std::string wanted = selectedPreset_;
  // The selected segment takes precedence over the preset last read from the component, so a tap
  // on the quality switch takes effect here.
  const int index = presetSwitch_->selectedSegmentIndex();
  if (index >= 0 && static_cast<size_t>(index) < listedPresets_.size())
    wanted = listedPresets_[index];
  const std::vector<std::string> presets = CameraPresets(*camera);
  // If High is wanted and the chosen camera lists Low and Medium, High is not found and Low, the
  // first, is passed. A camera that lists no presets passes none and leaves the choice to
  // changeSource().
  std::optional<std::string> preset;
  if (std::find(presets.begin(), presets.end(), wanted) != presets.end())
    preset = wanted;
  else if (!presets.empty())
    preset = presets.front();
  video->changeSource(CameraString(*camera, kSourceAttributeUID), preset);
}

// The lambdas hold a plain pointer to the component, which is enough because Toggle() runs them
// before it returns.
void CameraSettingsController::speakerPressed(uikit::Button* button) {
  if (LumoraAudioComponent* audio = Audio()) {
    Toggle(
        button, [audio](bool on) { audio->setSpeaker(on); },
        [audio] { return audio->speaker(); });
  }
}

// A selected button means the microphone is muted, so pressing an unselected one asks for mute.
void CameraSettingsController::mutePressed(uikit::Button* button) {
  if (LumoraAudioComponent* audio = Audio()) {
    Toggle(
        button, [audio](bool on) { audio->setMuteMicrophone(on); },
        [audio] { return audio->muteMicrophone(); });
  }
}

void CameraSettingsController::torchPressed(uikit::Button* button) {
  if (VideoComponent* video = Video()) {
    Toggle(
        button, [video](bool on) { video->setTorch(on); },
        [video] { return video->torch(); });
  }
}

// The screen does not remove itself; whoever set dismissAction_ does, and without an action Done
// has no effect.
void CameraSettingsController::dismissPressed() {
  if (dismissAction_)
    dismissAction_();
}

void CameraSettingsController::updateCameraSwitch() {
  cameraSwitch_->removeAllSegments();
  for (size_t i = 0; i < videoSourceList_.size(); ++i) {
    const defaults::Object& camera = *videoSourceList_[i];
    cameraSwitch_->insertSegment(CameraTitle(camera), i);
    // When no UID matches, this loop selects nothing, and updatePresetSwitch() then has no camera
    // whose presets it could list.
    if (CameraString(camera, kSourceAttributeUID) == selectedSource_)
      cameraSwitch_->setSelectedSegmentIndex(static_cast<int>(i));
  }
  // A lone camera leaves nothing to choose, so the switch is hidden. It is still filled and
  // selected, because selectedCamera() finds the camera through it.
  const bool several = videoSourceList_.size() > 1;
  cameraSwitch_->setHidden(!several);
  chooseCameraLabel_->setHidden(!several);
  if (several) {
    // Two cameras need 2 x 110 = 220 and keep the minimum of 300; with three the switch grows to
    // 330.
    SetWidth(cameraSwitch_,
             std::max(kMinimumSwitchWidth,
                      kSegmentFitWidth * videoSourceList_.size()));
  }
}

void CameraSettingsController::updatePresetSwitch() {
  presetSwitch_->removeAllSegments();
  // Without a camera selected (one the description does not know) there
  // is no preset to offer.
  const defaults::Object* camera = selectedCamera();
  // Kept in step with the segments, since applySwitches() uses the segment number as an index into
  // this list.
  listedPresets_ = camera ? CameraPresets(*camera) : std::vector<std::string>();
  for (size_t i = 0; i < listedPresets_.size(); ++i) {
    presetSwitch_->insertSegment(PresetTitle(listedPresets_[i]), i);
    if (listedPresets_[i] == selectedPreset_)
      presetSwitch_->setSelectedSegmentIndex(static_cast<int>(i));
  }
  presetSwitch_->setHidden(listedPresets_.size() < 2);
  if (listedPresets_.size() >= 2) {
    // Takes the camera switch's width so that the two line up: with three cameras both are 330
    // wide, even if there are only two presets.
    SetWidth(presetSwitch_,
             std::max(kMinimumSwitchWidth, cameraSwitch_->frame().width));
  }
}

// Built anew each time, because which buttons apply depends on the audio component and on the
// running camera. They are reached by tag, not by position: without a speaker, Mute moves to the
// first place but keeps its tag.
void CameraSettingsController::updateButtonsGroup() {
  buttonGroup_->removeAllButtons();
  // The largest size_t, an index past any real button, so each button goes after those already
  // there.
  const size_t kAppend = static_cast<size_t>(-1);
  if (LumoraAudioComponent* audio = Audio()) {
    if (audio->hasSpeaker()) {
      buttonGroup_->insertButtonAtIndex(
          kAppend, localized::Text("Speaker"), "icon_speaker.png",
          [this](uikit::Button* button) { speakerPressed(button); },
          kSpeakerButtonTag);
      buttonGroup_->setSelected(audio->speaker(), kSpeakerButtonTag);
    }
    if (audio->hasMicrophone()) {
      buttonGroup_->insertButtonAtIndex(
          kAppend, localized::Text("Mute"), "icon_mute.png",
          [this](uikit::Button* button) { mutePressed(button); },
          kMuteButtonTag);
      buttonGroup_->setSelected(audio->muteMicrophone(), kMuteButtonTag);
    }
  }
  VideoComponent* video = Video();
  // The torch is asked about on every rebuild, so changing to a camera without one takes the
  // Flashlight button away once the video has started.
  if (video && video->hasTorch()) {
    buttonGroup_->insertButtonAtIndex(
        kAppend, localized::Text("Flashlight"), "icon_torch.png",
        [this](uikit::Button* button) { torchPressed(button); },
        kTorchButtonTag);
    buttonGroup_->setSelected(video->torch(), kTorchButtonTag);
  }
  // Only the origin is fixed here. The size is the one the group has once its buttons are in, so
  // this must stay after the insertions.
  const cg::Rect frame = buttonGroup_->frame();
  buttonGroup_->setFrame(
      {kButtonGroupOrigin.x, kButtonGroupOrigin.y, frame.width, frame.height});
  buttonGroup_->setHidden(buttonGroup_->count() == 0);
}

}  // namespace phone
