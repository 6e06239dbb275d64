// Named notifications to whoever registered for them: capture sessions post
// their start, stop and error notifications, input ports their format
// changes, the phone application its activity changes and the network
// monitor its changes. Main thread only: posters hand their notifications
// to the main run loop, and observers run there.
#ifndef PLATFORM_AVCAPTURE_NOTIFICATION_CENTER_H_
#define PLATFORM_AVCAPTURE_NOTIFICATION_CENTER_H_

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace avcapture {

inline constexpr char kCaptureSessionRuntimeErrorNotification[] =
    "AVCaptureSessionRuntimeErrorNotification";
inline constexpr char kCaptureSessionDidStartRunningNotification[] =
    "AVCaptureSessionDidStartRunningNotification";
inline constexpr char kCaptureSessionDidStopRunningNotification[] =
    "AVCaptureSessionDidStopRunningNotification";
inline constexpr char kCaptureSessionWasInterruptedNotification[] =
    "AVCaptureSessionWasInterruptedNotification";
inline constexpr char kCaptureSessionInterruptionEndedNotification[] =
    "AVCaptureSessionInterruptionEndedNotification";
inline constexpr char
    kCaptureInputPortFormatDescriptionDidChangeNotification[] =
        "AVCaptureInputPortFormatDescriptionDidChangeNotification";

struct Notification {
  std::string name;
  // The poster; only compared, never followed.
  const void* object = nullptr;
  // A runtime error's text; empty otherwise.
  std::string error;

  // "<name> (<error>)", or the name alone.
  std::string description() const;
};

class NotificationCenter {
 public:
  using Callback = std::function<void(const Notification&)>;

  static NotificationCenter* Default();

  // `callback` runs for every notification called `name` from `object`, or
  // from any poster when `object` is null.
  void AddObserver(const void* observer,
                   const std::string& name,
                   const void* object,
                   Callback callback);
  void RemoveObserver(const void* observer,
                      const std::string& name,
                      const void* object);
  // Every registration of `observer`.
  void RemoveObserver(const void* observer);

  // Calls the matching observers now, in the order they registered; an
  // observer removed by an earlier one in the same post is not called.
  void Post(const Notification& notification);

 private:
  struct Registration {
    const void* observer;
    std::string name;
    const void* object;
    Callback callback;
    bool removed = false;
  };

  std::vector<std::shared_ptr<Registration>> registrations_;
};

}  // namespace avcapture

#endif  // PLATFORM_AVCAPTURE_NOTIFICATION_CENTER_H_
