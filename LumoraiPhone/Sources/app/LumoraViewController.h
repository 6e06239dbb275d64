// The camera screen, shown while the phone is connected: the live camera
// picture, the size the camera delivers, the recording clock, the
// photo/video switch with the snapshot and record buttons, the camera
// settings overlay and the disconnect control. Recording and snapshots are
// asked of the host through the action component; the screen changes its
// own recording state only when the host echoes the action back, and keeps
// its clock in step with the host's record time. It is one of the video
// component's observers, the audio component's observer and the action
// component's delegate. Main thread only.
#ifndef LUMORAIPHONE_SOURCES_APP_LUMORAVIEWCONTROLLER_H_
#define LUMORAIPHONE_SOURCES_APP_LUMORAVIEWCONTROLLER_H_

#include <cstdint>
#include <memory>
#include <string>

#include "LumoraiPhone/Sources/action/ActionComponent.h"
#include "LumoraiPhone/Sources/audio/lumora_audio_component.h"
#include "LumoraiPhone/Sources/video/video_component.h"
#include "platform/cg/geometry.h"
#include "platform/uikit/view.h"
#include "platform/uikit/view_controller.h"

namespace cf {
class RunLoopTimer;
}  // namespace cf

namespace phone {

class CameraSettingsController;

// A small caption over the picture: white on a dark translucent
// background.
class Indicator : public uikit::Label {
 public:
  explicit Indicator(const cg::Rect& frame);
};

class ResolutionIndicator : public Indicator {
 public:
  using Indicator::Indicator;
  // "%dx%d" of the size, each side truncated.
  void setResolution(const cg::Size& size);
};

// The recording clock as hours:minutes:seconds, beside a red mark.
class RecordingIndicator : public Indicator {
 public:
  explicit RecordingIndicator(const cg::Rect& frame);
  // Whole seconds of `seconds`, as "%02d:%02d:%02d".
  void setRecordTime(double seconds);
};

class LumoraViewController : public uikit::ViewController,
                             public VideoComponentObserver,
                             public LumoraAudioComponentObserver,
                             public ActionComponentDelegate {
 public:
  // What the action component sends and echoes.
  static constexpr uint32_t kActionStartRecording = 1;
  static constexpr uint32_t kActionStopRecording = 2;
  static constexpr uint32_t kActionSnapshot = 3;
  // The clock's tick, in seconds.
  static constexpr double kRecordTimerInterval = 0.2;
  // A host record time further than this from the clock replaces it.
  static constexpr double kRecordTimeTolerance = 0.6;

  LumoraViewController();
  ~LumoraViewController() override;

  uikit::PreviewView* previewPlaceholder() const { return previewPlaceholder_; }
  uikit::Toolbar* toolbarView() const { return toolbarView_; }
  uikit::Button* snapshotButton() const { return snapshotButton_; }
  uikit::Button* videoButton() const { return videoButton_; }
  uikit::Button* disconnectButton() const { return disconnectButton_; }
  ResolutionIndicator* resolutionIndicator() const {
    return resolutionIndicator_;
  }
  RecordingIndicator* recordingIndicator() const { return recordingIndicator_; }
  uikit::Button* cameraSettingsButton() const { return cameraSettingsButton_; }
  uikit::Slider* modeSwitch() const { return modeSwitch_; }
  CameraSettingsController* cameraSettingsController() const {
    return cameraSettingsController_.get();
  }

  // -1 before the first appearance, 0 photo, 1 video.
  int captureMode() const { return captureMode_; }
  void setCaptureMode(int mode);
  double recordTime() const { return recordTime_; }
  bool recordTimerRunning() const { return recordTimer_ != nullptr; }

  // More than one camera is described, or the first one has more than one
  // preset.
  static bool isCameraConfigurable();

  // Controls.
  void snapshotPressed();
  void videoPressed();
  void switchValueChanged(uikit::Slider* sender);
  void disconnectPressed();
  void showCameraSettingsPressed();
  void dismissCameraSettingsPressed();

  // VideoComponentObserver.
  void videoComponentDidStart(VideoComponent* component) override;
  void videoComponentWillStop(VideoComponent* component) override;
  void videoComponentDidStop(VideoComponent* component) override;

  // ActionComponentDelegate.
  void actionComponentDidReceiveAction(ActionComponent* component,
                                       uint32_t action) override;
  void actionComponentDidReceiveRecordTime(ActionComponent* component,
                                           uint32_t milliseconds) override;

 protected:
  std::unique_ptr<uikit::View> loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

 private:
  void startRecordTimer();
  void recordTimerFireMethod();
  void stopRecordTimer();

  uikit::PreviewView* previewPlaceholder_ = nullptr;
  uikit::Toolbar* toolbarView_ = nullptr;
  uikit::Button* snapshotButton_ = nullptr;
  uikit::Button* videoButton_ = nullptr;
  ResolutionIndicator* resolutionIndicator_ = nullptr;
  RecordingIndicator* recordingIndicator_ = nullptr;
  uikit::Button* cameraSettingsButton_ = nullptr;
  uikit::Slider* modeSwitch_ = nullptr;
  uikit::Button* disconnectButton_ = nullptr;
  std::unique_ptr<CameraSettingsController> cameraSettingsController_;
  int captureMode_ = -1;
  double recordTime_ = 0;
  std::unique_ptr<cf::RunLoopTimer> recordTimer_;
};

}  // namespace phone

#endif  // LUMORAIPHONE_SOURCES_APP_LUMORAVIEWCONTROLLER_H_
