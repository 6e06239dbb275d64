/*
 * Connects capture notifications to observer methods through one table, and defers starting and
 * stopping a session to the run loop. Adding and removing walk the same table, so each
 * registration has its matching removal. Observers are held as plain pointers and must be removed
 * before they are destroyed.
 */
#include "LumoraiPhone/Sources/video/avcapture_lumora.h"

#include "platform/cf/run_loop.h"

namespace phone {

namespace {

using Observer = AVCaptureSessionNotificationObserver;
using avcapture::Notification;

// A further session notification needs an entry here and a method on the observer. The methods are
// virtual, so a call through these pointers reaches the override.
const struct {
  const char* name;
  void (Observer::*method)(const Notification&);
} kSessionNotifications[] = {
    {avcapture::kCaptureSessionRuntimeErrorNotification,
     &Observer::AVCaptureSessionRuntimeError},
    {avcapture::kCaptureSessionDidStartRunningNotification,
     &Observer::AVCaptureSessionDidStartRunning},
    {avcapture::kCaptureSessionDidStopRunningNotification,
     &Observer::AVCaptureSessionDidStopRunning},
    {avcapture::kCaptureSessionInterruptionEndedNotification,
     &Observer::AVCaptureSessionInterruptionEnded},
    {avcapture::kCaptureSessionWasInterruptedNotification,
     &Observer::AVCaptureSessionWasInterrupted},
};

void PerformLater(std::shared_ptr<avcapture::CaptureSession> session,
                  void (avcapture::CaptureSession::*method)()) {
  // The pointer is taken before the call because the lambda moves `session` out, and the order in
  // which arguments are evaluated is not fixed.
  avcapture::CaptureSession* target = session.get();
  // Even with no delay the caller returns first. The call is scheduled for the default mode only.
  cf::RunLoop::Current()->PerformAfterDelay(
      target, cf::Duration(0), {cf::kDefaultMode},
      [session = std::move(session), method] { (session.get()->*method)(); });
}

}  // namespace

void addNotificationsObserver(avcapture::CaptureSession* session,
                              AVCaptureSessionNotificationObserver* observer) {
  for (const auto& entry : kSessionNotifications) {
    avcapture::NotificationCenter::Default()->AddObserver(
        observer, entry.name, session,
        [observer, method = entry.method](const Notification& notification) {
          (observer->*method)(notification);
        });
  }
}

void removeNotificationsObserver(
    avcapture::CaptureSession* session,
    AVCaptureSessionNotificationObserver* observer) {
  for (const auto& entry : kSessionNotifications) {
    avcapture::NotificationCenter::Default()->RemoveObserver(
        observer, entry.name, session);
  }
}

void startRunningAsync(std::shared_ptr<avcapture::CaptureSession> session) {
  PerformLater(std::move(session), &avcapture::CaptureSession::StartRunning);
}

void stopRunningAsync(std::shared_ptr<avcapture::CaptureSession> session) {
  PerformLater(std::move(session), &avcapture::CaptureSession::StopRunning);
}

void addNotificationsObserver(
    avcapture::DeviceInput* /*input*/,
    AVCaptureInputPortNotificationObserver* observer) {
  // The null sender stands for every input, which is why `input` is not used.
  avcapture::NotificationCenter::Default()->AddObserver(
      observer,
      avcapture::kCaptureInputPortFormatDescriptionDidChangeNotification,
      nullptr, [observer](const Notification& notification) {
        observer->AVCaptureInputPortFormatDescriptionDidChange(notification);
      });
}

void removeNotificationsObserver(
    avcapture::DeviceInput* /*input*/,
    AVCaptureInputPortNotificationObserver* observer) {
  // This has to name the same null sender as the registration. The input is no part of it, so
  // removal does not tell one input from another.
  avcapture::NotificationCenter::Default()->RemoveObserver(
      observer,
      avcapture::kCaptureInputPortFormatDescriptionDidChangeNotification,
      nullptr);
}

}  // namespace phone
