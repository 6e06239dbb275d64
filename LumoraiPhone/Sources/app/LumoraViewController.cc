/*
 * Runs the camera screen: a preview with two indicators over it and a toolbar for disconnecting,
 * settings, the photo or video mode and the shutter. Button presses go out through the application
 * delegate to its transport and action component, while the video and action components call back
 * here to change what is shown. The record button sends only a request; its look, the mode switch
 * and the clock change when the action comes back through actionComponentDidReceiveAction. The
 * record timer is shared state: while it exists, a recording is taken to be under way. Views exist
 * only once the screen has loaded, so callbacks that may come earlier either load it or check
 * first.
 */
#include "LumoraiPhone/Sources/app/LumoraViewController.h"

#include <cmath>
#include <string>
#include <vector>

#include "LumoraiPhone/Sources/Settings.h"
#include "LumoraiPhone/Sources/app/CameraSettingsController.h"
#include "LumoraiPhone/Sources/app/LumoraAppDelegate.h"
#include "LumoraiPhone/Sources/transport/AuthorizationTransport.h"
#include "LumoraiPhone/Sources/video/camera_descriptions.h"
#include "base/stringprintf.h"
#include "platform/cf/run_loop.h"
#include "platform/cf/run_loop_timer.h"
#include "platform/localized/localized.h"
#include "platform/uikit/application.h"

namespace phone {
namespace {

// The screen takes the whole display: its status bar is hidden while it is
// shown.
constexpr float kFullScreenHeight = uikit::ViewController::kScreenHeight + 20;
constexpr float kToolbarWidth = 90;
constexpr float kPreviewWidth =
    uikit::ViewController::kScreenWidth - kToolbarWidth;
constexpr cg::Rect kResolutionFrame = {10, 10, 90, 24};
// Starts 100 before the preview's right edge and is 90 wide, which leaves a margin of 10, the same
// as the resolution indicator has on the left.
constexpr cg::Rect kRecordingFrame = {kPreviewWidth - 100, 10, 90, 24};
// Inside the toolbar.
constexpr cg::Rect kDisconnectFrame = {6, 10, 78, 34};
constexpr cg::Rect kSettingsFrame = {6, 54, 78, 34};
constexpr cg::Rect kPhotoCaptionFrame = {6, 104, 78, 18};
// Centred in the toolbar: 30 + 30 / 2 = 45, half of 90. It spans 124 to 200, between the captions
// that end at 122 and begin at 202.
constexpr cg::Rect kModeSwitchFrame = {30, 124, 30, 76};
constexpr cg::Rect kVideoCaptionFrame = {6, 202, 78, 18};
// The snapshot and record buttons share this frame; setCaptureMode keeps one of them hidden.
constexpr cg::Rect kShutterFrame = {6, 250, 78, 50};

constexpr double kWholeSecondSlack = 1e-6;

// The mode switch's ends.
constexpr float kPhotoValue = 1.0f;
// The values run opposite to the capture modes: mode 0 (photo) is 1.0 and mode 1 (video) is 0.0.
constexpr float kVideoValue = 0.0f;

// Null when no delegate is alive or it has no action component yet; the press handlers then do
// nothing.
ActionComponent* Actions() {
  LumoraAppDelegate* app = LumoraAppDelegate::instance();
  return app ? app->actionComponent() : nullptr;
}

std::unique_ptr<uikit::Label> Caption(const cg::Rect& frame,
                                      const std::string& text) {
  auto caption = std::make_unique<uikit::Label>(frame);
  caption->setText(text);
  caption->setCentered(true);
  return caption;
}

}  // namespace

Indicator::Indicator(const cg::Rect& frame) : uikit::Label(frame) {
  setColors("white", "rgba(0, 0, 0, 150)");
  setCentered(true);
}

// Fractions are cut off, not rounded; a size of 640 by 480 gives "640x480".
void ResolutionIndicator::setResolution(const cg::Size& size) {
  setText(base::StringPrintf("%dx%d", static_cast<int>(size.width),
                             static_cast<int>(size.height)));
}

// The red dot is a label of its own because setRecordTime replaces this label's whole text at each
// tick.
RecordingIndicator::RecordingIndicator(const cg::Rect& frame)
    : Indicator(frame) {
  auto mark = std::make_unique<uikit::Label>(cg::Rect{4, 0, 14, frame.height});
  mark->setText("\u25cf");
  mark->setColors("red", "");
  addSubview(std::move(mark));
  setRecordTime(0);
}

// Shows whole seconds as hours, minutes and seconds: 3661 gives "01:01:01". With the slack,
// 1.9999999999999998 becomes just over 2 and shows 2 seconds instead of staying at 1.
void RecordingIndicator::setRecordTime(double seconds) {
  // The clock adds 0.2 s steps, whose binary sum falls just short of a
  // whole second now and then (ten steps make 1.9999999999999998).
  const int s = static_cast<int>(seconds + kWholeSecondSlack);
  setText(
      base::StringPrintf("%02d:%02d:%02d", s / 3600, (s % 3600) / 60, s % 60));
}

LumoraViewController::LumoraViewController() {
  setTitle("Camera");
}

// The timer's callback holds a bare pointer to this controller, so the timer must not outlive it.
LumoraViewController::~LumoraViewController() {
  stopRecordTimer();
}

// Builds the view tree once. Each addSubview takes ownership and hands back a plain pointer, so
// the members set here are borrowed from the tree and must not be used before it is built. The
// button actions capture this controller.
std::unique_ptr<uikit::View> LumoraViewController::loadView() {
  auto view = std::make_unique<uikit::View>(
      cg::Rect{0, 0, kScreenWidth, kFullScreenHeight});
  previewPlaceholder_ = view->addSubview(std::make_unique<uikit::PreviewView>(
      cg::Rect{0, 0, kPreviewWidth, kFullScreenHeight}));
  resolutionIndicator_ =
      view->addSubview(std::make_unique<ResolutionIndicator>(kResolutionFrame));
  recordingIndicator_ =
      view->addSubview(std::make_unique<RecordingIndicator>(kRecordingFrame));

  toolbarView_ = view->addSubview(std::make_unique<uikit::Toolbar>(
      cg::Rect{kPreviewWidth, 0, kToolbarWidth, kFullScreenHeight}));
  disconnectButton_ = toolbarView_->addSubview(
      std::make_unique<uikit::Button>(kDisconnectFrame));
  disconnectButton_->setTitle(localized::Text("Disconnect"),
                              uikit::kControlStateNormal);
  disconnectButton_->setAction([this](uikit::Button*) { disconnectPressed(); });
  cameraSettingsButton_ =
      toolbarView_->addSubview(std::make_unique<uikit::Button>(kSettingsFrame));
  cameraSettingsButton_->setTitle(localized::Text("Settings"),
                                  uikit::kControlStateNormal);
  cameraSettingsButton_->setAction(
      [this](uikit::Button*) { showCameraSettingsPressed(); });
  toolbarView_->addSubview(
      Caption(kPhotoCaptionFrame, localized::Text("Photo")));
  modeSwitch_ = toolbarView_->addSubview(
      std::make_unique<uikit::Slider>(kModeSwitchFrame));
  modeSwitch_->setAction(
      [this](uikit::Slider* sender) { switchValueChanged(sender); });
  toolbarView_->addSubview(
      Caption(kVideoCaptionFrame, localized::Text("Video")));
  snapshotButton_ =
      toolbarView_->addSubview(std::make_unique<uikit::Button>(kShutterFrame));
  snapshotButton_->setTitle(localized::Text("Snapshot"),
                            uikit::kControlStateNormal);
  snapshotButton_->setAction([this](uikit::Button*) { snapshotPressed(); });
  videoButton_ =
      toolbarView_->addSubview(std::make_unique<uikit::Button>(kShutterFrame));
  videoButton_->setTitle(localized::Text("Record"), uikit::kControlStateNormal);
  // The selected state alone decides between "Record" and "Stop", so setSelected is enough to
  // change the button's text.
  videoButton_->setTitle(localized::Text("Stop"), uikit::kControlStateSelected);
  videoButton_->setAction([this](uikit::Button*) { videoPressed(); });

  // The overlay comes with the screen's interface, so it reads the camera
  // description once detection has stored it.
  cameraSettingsController_ = std::make_unique<CameraSettingsController>();
  return view;
}

void LumoraViewController::viewDidLoad() {
  resolutionIndicator_->setHidden(true);
  recordingIndicator_->setHidden(true);
  // Decided when the view loads. After that only the settings overlay changes it, hiding the
  // button while open and showing it again on closing.
  cameraSettingsButton_->setHidden(!isCameraConfigurable());
  // Upright: the top end (1.0) is photo, the bottom end (0.0) video.
  modeSwitch_->setVertical(true);
}

// Brings the screen back to photo mode with nothing recording, since the same controller serves
// one connection after another.
void LumoraViewController::viewWillAppear(bool) {
  uikit::Application::shared().setStatusBarHidden(true);
  // A clock left running by a connection that broke while recording
  // belongs to no recording now.
  stopRecordTimer();
  recordingIndicator_->setHidden(true);
  setCaptureMode(0);
  modeSwitch_->setEnabled(true);
  videoButton_->setSelected(false);
}

void LumoraViewController::viewWillDisappear(bool) {
  uikit::Application::shared().setStatusBarHidden(false);
}

// Mode 0 is photo and 1 is video, and the calls here pass nothing else. An unchanged mode returns
// before touching a view. On a change, view() comes first because it loads the screen if needed
// and so sets the pointers used below it.
void LumoraViewController::setCaptureMode(int mode) {
  if (mode == captureMode_)
    return;
  captureMode_ = mode;
  view();
  modeSwitch_->setValue(mode != 0 ? kVideoValue : kPhotoValue);
  snapshotButton_->setHidden(mode == 1);
  videoButton_->setHidden(mode == 0);
}

// There is something to choose with two or more cameras, or with a single camera that has more
// than one preset. No stored camera gives false.
bool LumoraViewController::isCameraConfigurable() {
  const std::vector<defaults::ObjectPtr> cameras = StoredCameras();
  if (cameras.size() > 1)
    return true;
  return !cameras.empty() && CameraPresets(*cameras.front()).size() > 1;
}

void LumoraViewController::snapshotPressed() {
  if (ActionComponent* actions = Actions())
    actions->doAction(kActionSnapshot);
}

// Reads the selected state to pick the request but leaves it alone; the state changes when the
// action is received.
void LumoraViewController::videoPressed() {
  if (ActionComponent* actions = Actions()) {
    actions->doAction(videoButton_->selected() ? kActionStopRecording
                                               : kActionStartRecording);
  }
}

// Flips the mode on any change and ignores where the knob was left. From photo, a knob dragged to
// 0.6 selects video, and setCaptureMode then moves it to 0.0.
void LumoraViewController::switchValueChanged(uikit::Slider* sender) {
  if (sender != modeSwitch_)
    return;
  setCaptureMode(captureMode_ != 1 ? 1 : 0);
}

// Clears the recording display at once instead of waiting for the video component's stop callback.
void LumoraViewController::disconnectPressed() {
  if (LumoraAppDelegate* app = LumoraAppDelegate::instance())
    app->transport()->disconnect();
  resolutionIndicator_->setHidden(true);
  recordingIndicator_->setHidden(true);
  stopRecordTimer();
}

// Shows the overlay as a borrowed subview: cameraSettingsController_ keeps owning its view, so it
// can be removed and shown again. The appear notices are sent by hand around the insertion because
// the overlay is not pushed on the navigation. Hiding the settings button keeps the overlay from
// being opened twice.
void LumoraViewController::showCameraSettingsPressed() {
  CameraSettingsController* overlay = cameraSettingsController_.get();
  overlay->view()->setFrame(view()->frame());
  overlay->NotifyWillAppear(false);
  view()->addBorrowedSubview(overlay->view());
  overlay->NotifyDidAppear(false);
  cameraSettingsButton_->setHidden(true);
  overlay->setDismissAction([this] { dismissCameraSettingsPressed(); });
}

// Mirrors the opening order. It runs from the overlay's own dismiss action, so the overlay is only
// taken out of the view and not destroyed.
void LumoraViewController::dismissCameraSettingsPressed() {
  CameraSettingsController* overlay = cameraSettingsController_.get();
  overlay->NotifyWillDisappear(false);
  overlay->view()->removeFromSuperview();
  overlay->NotifyDidDisappear(false);
  cameraSettingsButton_->setHidden(false);
}

// May come before the screen was ever shown, so view() loads it first.
void LumoraViewController::videoComponentDidStart(VideoComponent* component) {
  view();
  previewPlaceholder_->setLayer(component->previewLayer());
  resolutionIndicator_->setResolution(component->videoDimensions());
  resolutionIndicator_->setHidden(false);
  // A live timer means video was restarted during a recording; the stop callback had hidden the
  // indicator while the clock kept counting.
  if (recordTimer_)
    recordingIndicator_->setHidden(false);
}

void LumoraViewController::videoComponentWillStop(VideoComponent*) {
  // An unloaded screen holds no layer, and asking for view() here would build one only to clear
  // it.
  if (isViewLoaded())
    previewPlaceholder_->setLayer(nullptr);
}

void LumoraViewController::videoComponentDidStop(VideoComponent*) {
  if (!isViewLoaded())
    return;
  resolutionIndicator_->setHidden(true);
  recordingIndicator_->setHidden(true);
}

// Both start and stop move the screen to video mode, and other actions are ignored. setCaptureMode
// goes first because a change of mode loads the views used after it. The mode switch stays
// disabled during a recording, so the stop button cannot be switched away.
void LumoraViewController::actionComponentDidReceiveAction(ActionComponent*,
                                                           uint32_t action) {
  if (action != kActionStartRecording && action != kActionStopRecording)
    return;
  const bool recording = action == kActionStartRecording;
  setCaptureMode(1);
  videoButton_->setSelected(recording);
  modeSwitch_->setEnabled(!recording);
  if (recording)
    startRecordTimer();
  else
    stopRecordTimer();
  recordingIndicator_->setHidden(!recording);
}

// Corrects the local clock by the reported time, but only beyond the tolerance, so small
// differences do not make the display jump. The label is not redrawn here: a report of 5000 sets
// 5.0, and the next tick shows that plus one interval.
void LumoraViewController::actionComponentDidReceiveRecordTime(
    ActionComponent*,
    uint32_t milliseconds) {
  const double t = milliseconds / 1000.0;
  if (std::abs(t - recordTime_) > kRecordTimeTolerance)
    recordTime_ = t;
}

// Stops any earlier clock first, so a repeated start begins again at zero with one timer, not two.
// Zero is drawn at once because the first tick comes a full interval later.
void LumoraViewController::startRecordTimer() {
  stopRecordTimer();
  recordTime_ = 0;
  recordingIndicator_->setRecordTime(recordTime_);
  cf::RunLoop* loop = cf::RunLoop::Current();
  const cf::Duration interval = cf::Seconds(kRecordTimerInterval);
  recordTimer_ =
      std::make_unique<cf::RunLoopTimer>(loop, loop->Now() + interval, interval,
                                         [this] { recordTimerFireMethod(); });
  // The common modes let the clock go on while the loop runs in a mode other than the default one.
  recordTimer_->Add({cf::kCommonModes});
}

// Time is counted in fixed steps and not read from a clock, so late ticks make it lag until a
// reported time corrects it.
void LumoraViewController::recordTimerFireMethod() {
  recordTime_ += kRecordTimerInterval;
  recordingIndicator_->setRecordTime(recordTime_);
}

// Does nothing without a timer, so callers need not check. The reset matters beyond freeing it,
// because videoComponentDidStart reads a null timer as no recording. recordTime_ keeps its value
// until the next start.
void LumoraViewController::stopRecordTimer() {
  if (!recordTimer_)
    return;
  recordTimer_->Invalidate();
  recordTimer_.reset();
}

}  // namespace phone
