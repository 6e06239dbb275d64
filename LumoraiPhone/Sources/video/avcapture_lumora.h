// The phone's two small additions to the capture layer: registering an
// observer for a session's notifications or for input-port format
// changes, and starting or stopping a session on a later pass of the run
// loop rather than inside the caller. The camera recorder and the camera
// detection screen use them. Main thread only.
#ifndef LUMORAIPHONE_SOURCES_VIDEO_AVCAPTURE_LUMORA_H_
#define LUMORAIPHONE_SOURCES_VIDEO_AVCAPTURE_LUMORA_H_

#include <memory>

#include "platform/avcapture/capture_session.h"
#include "platform/avcapture/device_input.h"
#include "platform/avcapture/notification_center.h"

namespace phone {

// Each method takes the notification; all run on the main run loop.
class AVCaptureSessionNotificationObserver {
 public:
  virtual void AVCaptureSessionRuntimeError(const avcapture::Notification&) {}
  virtual void AVCaptureSessionDidStartRunning(const avcapture::Notification&) {
  }
  virtual void AVCaptureSessionDidStopRunning(const avcapture::Notification&) {}
  virtual void AVCaptureSessionWasInterrupted(const avcapture::Notification&) {}
  virtual void AVCaptureSessionInterruptionEnded(
      const avcapture::Notification&) {}

 protected:
  virtual ~AVCaptureSessionNotificationObserver() = default;
};

class AVCaptureInputPortNotificationObserver {
 public:
  virtual void AVCaptureInputPortFormatDescriptionDidChange(
      const avcapture::Notification&) {}

 protected:
  virtual ~AVCaptureInputPortNotificationObserver() = default;
};

// The session's runtime-error, did-start-running, did-stop-running,
// interruption-ended and was-interrupted notifications, from this session
// only.
void addNotificationsObserver(avcapture::CaptureSession* session,
                              AVCaptureSessionNotificationObserver* observer);
void removeNotificationsObserver(
    avcapture::CaptureSession* session,
    AVCaptureSessionNotificationObserver* observer);

// Start or stop running on a later pass of the current run loop; the
// pending call keeps the session alive.
void startRunningAsync(std::shared_ptr<avcapture::CaptureSession> session);
void stopRunningAsync(std::shared_ptr<avcapture::CaptureSession> session);

// Format changes of every input's port, not only this input's.
void addNotificationsObserver(avcapture::DeviceInput* input,
                              AVCaptureInputPortNotificationObserver* observer);
void removeNotificationsObserver(
    avcapture::DeviceInput* input,
    AVCaptureInputPortNotificationObserver* observer);

}  // namespace phone

#endif  // LUMORAIPHONE_SOURCES_VIDEO_AVCAPTURE_LUMORA_H_
