// The phone program's first screen: it finds out which cameras the phone
// has, which session presets each supports and what picture size each
// preset really delivers, by running every camera once per preset in a
// throw-away capture session, one probe after the other. The result is
// stored as "VideoHardwareInfo"; then the application delegate opens the
// connect screen. Nothing is probed when the stored description already
// names the cameras present.
//
// A probe whose camera cannot start, fails or stays silent for
// kProbeTimeout counts as a failed preset. Main thread only.
#ifndef LUMORAIPHONE_SOURCES_APP_HARDWAREDETECTINGCONTROLLER_H_
#define LUMORAIPHONE_SOURCES_APP_HARDWAREDETECTINGCONTROLLER_H_

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "LumoraiPhone/Sources/video/avcapture_lumora.h"
#include "platform/avcapture/capture_device.h"
#include "platform/avcapture/capture_session.h"
#include "platform/avcapture/device_input.h"
#include "platform/avcapture/preview_layer.h"
#include "platform/cf/run_loop_timer.h"
#include "platform/defaults/object.h"
#include "platform/uikit/view.h"
#include "platform/uikit/view_controller.h"

namespace phone {

class HardwareDetectingController
    : public uikit::ViewController,
      public AVCaptureSessionNotificationObserver {
 public:
  // How long one probe may take from its start to its stop.
  static constexpr double kProbeTimeout = 5.0;

  HardwareDetectingController();
  ~HardwareDetectingController() override;

  uikit::ProgressView* progressView() const { return progressView_; }

  // The cameras present differ from the stored description (their number,
  // or the identifiers, in any order).
  bool needDetectHardware() const;
  // Starts the next probe; false when nothing is left to probe.
  bool next();
  // The camera's attributes and its preset list; nothing for a camera no
  // longer present.
  void fillAttributes(defaults::Object::Dictionary* camera,
                      const std::string& unique_id) const;
  void cleanup();

  // AVCaptureSessionNotificationObserver.
  void AVCaptureSessionRuntimeError(const avcapture::Notification& n) override;
  void AVCaptureSessionDidStartRunning(
      const avcapture::Notification& n) override;
  void AVCaptureSessionDidStopRunning(
      const avcapture::Notification& n) override;
  void AVCaptureSessionWasInterrupted(
      const avcapture::Notification& n) override;
  void AVCaptureSessionInterruptionEnded(
      const avcapture::Notification& n) override;

 protected:
  std::unique_ptr<uikit::View> loadView() override;
  void viewWillAppear(bool animated) override;

 private:
  // The presets probed on `device`, in order.
  static std::vector<std::string> PresetsOf(const avcapture::CaptureDevice& d,
                                            bool log);
  // The probe is over, whatever it gave: the next one starts, or detection
  // completes.
  void ProbeEnded();
  // Stores the description and hands over to the delegate.
  void Complete();

  uikit::ProgressView* progressView_ = nullptr;
  uikit::Label* textLabel_ = nullptr;
  std::optional<std::vector<avcapture::CaptureDevice*>> sources_;
  size_t source_index_ = 0;
  std::optional<std::vector<std::string>> presets_;
  size_t preset_index_ = 0;
  std::shared_ptr<avcapture::CaptureSession> session_;
  std::shared_ptr<avcapture::DeviceInput> input_;
  avcapture::CaptureDevice* device_ = nullptr;
  std::unique_ptr<avcapture::PreviewLayer> preview_;
  std::optional<std::vector<defaults::Object::Dictionary>> hwinfo_;
  // The current camera's entry of hwinfo_, once it delivered a picture.
  std::optional<size_t> camera_entry_;
  std::unique_ptr<cf::RunLoopTimer> watchdog_;
};

}  // namespace phone

#endif  // LUMORAIPHONE_SOURCES_APP_HARDWAREDETECTINGCONTROLLER_H_
