/*
 * Keeps registrations in one list, in the order they were made, and calls those that match a
 * posted name and sender. Each has its own id, by which a running post finds it again after
 * handlers have changed the list.
 */
#include "platform/uikit/notification_center.h"

#include <algorithm>
#include <utility>

namespace uikit {

NotificationCenter& NotificationCenter::defaultCenter() {
  static auto* center = new NotificationCenter;
  return *center;
}

void NotificationCenter::addObserver(const void* observer,
                                     const std::string& name,
                                     const void* sender,
                                     Handler handler) {
  entries_.push_back(
      Entry{next_id_++, observer, name, sender, std::move(handler)});
}

void NotificationCenter::removeObserver(const void* observer,
                                        const std::string& name,
                                        const void* sender) {
  std::erase_if(entries_, [&](const Entry& entry) {
    return entry.observer == observer && (name.empty() || entry.name == name) &&
           (!sender || entry.sender == sender);
  });
}

void NotificationCenter::postNotification(const std::string& name,
                                          const void* sender) {
  // Ids are collected first because a handler may add or remove entries and so move them in
  // memory. An entry added meanwhile waits for the next post.
  std::vector<uint64_t> ids;
  for (const Entry& entry : entries_) {
    if (entry.name == name && (!entry.sender || entry.sender == sender))
      ids.push_back(entry.id);
  }
  const Notification notification{name, sender};
  for (uint64_t id : ids) {
    auto it = std::find_if(entries_.begin(), entries_.end(),
                           [id](const Entry& entry) { return entry.id == id; });
    if (it == entries_.end())
      continue;
    // A copy, since a handler that removes its own registration would otherwise be destroyed while
    // it runs.
    const Handler handler = it->handler;
    handler(notification);
  }
}

}  // namespace uikit
