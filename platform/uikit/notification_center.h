// Notifications by name between the phone's objects: an observer registers
// a handler for a name, from one sender or from any (null), and posting
// calls every matching handler synchronously in registration order.
// Handlers may register and remove others while a post runs; one removed
// meanwhile is not called. Main thread only.
#ifndef PLATFORM_UIKIT_NOTIFICATION_CENTER_H_
#define PLATFORM_UIKIT_NOTIFICATION_CENTER_H_

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace uikit {

struct Notification {
  std::string name;
  const void* sender;
};

class NotificationCenter {
 public:
  using Handler = std::function<void(const Notification&)>;

  static NotificationCenter& defaultCenter();

  void addObserver(const void* observer,
                   const std::string& name,
                   const void* sender,
                   Handler handler);
  // Every registration of `observer` for `name` from `sender`; an empty
  // name or a null sender matches any.
  void removeObserver(const void* observer,
                      const std::string& name = {},
                      const void* sender = nullptr);
  void postNotification(const std::string& name, const void* sender);

 private:
  struct Entry {
    uint64_t id;
    const void* observer;
    std::string name;
    const void* sender;
    Handler handler;
  };
  std::vector<Entry> entries_;
  uint64_t next_id_ = 1;
};

}  // namespace uikit

#endif  // PLATFORM_UIKIT_NOTIFICATION_CENTER_H_
