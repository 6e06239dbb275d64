/*
 * Keeps a list of observer registrations and calls the matching ones synchronously when a
 * notification is posted. Posting walks a copy of the list, so callbacks may add or remove
 * observers meanwhile. The copy shares its entries with the list, and that is how a removal
 * reaches a post already under way.
 */
#include "platform/avcapture/notification_center.h"

#include <algorithm>

namespace avcapture {

std::string Notification::description() const {
  return error.empty() ? name : name + " (" + error + ")";
}

NotificationCenter* NotificationCenter::Default() {
  // Allocated once and never deleted, so it stays usable while other static objects are destroyed
  // at exit.
  static NotificationCenter* center = new NotificationCenter;
  return center;
}

void NotificationCenter::AddObserver(const void* observer,
                                     const std::string& name,
                                     const void* object,
                                     Callback callback) {
  registrations_.push_back(std::make_shared<Registration>(
      Registration{observer, name, object, std::move(callback)}));
}

void NotificationCenter::RemoveObserver(const void* observer,
                                        const std::string& name,
                                        const void* object) {
  // All three values must be equal: a null object here removes only registrations made with null,
  // not those for particular posters. Duplicates go together.
  std::erase_if(registrations_, [&](const std::shared_ptr<Registration>& r) {
    const bool match =
        r->observer == observer && r->name == name && r->object == object;
    if (match)
      r->removed = true;
    return match;
  });
}

void NotificationCenter::RemoveObserver(const void* observer) {
  std::erase_if(registrations_, [&](const std::shared_ptr<Registration>& r) {
    if (r->observer == observer)
      r->removed = true;
    return r->observer == observer;
  });
}

void NotificationCenter::Post(const Notification& notification) {
  // An observer added by a callback is not in this copy and first hears the next post.
  const auto snapshot = registrations_;
  for (const auto& registration : snapshot) {
    if (registration->removed || registration->name != notification.name)
      continue;
    if (registration->object && registration->object != notification.object)
      continue;
    registration->callback(notification);
  }
}

}  // namespace avcapture
