// The list through which the phone's video and audio components notify the
// screens. `Observer` is an interface whose operations have empty default
// bodies, so an observer implements only what it cares about. An observer is
// in the list at most once; the list does not own its observers, which
// remove themselves before they go.
//
// Main thread. A notification calls the observers present when it started,
// in the order they were added, skipping any removed meanwhile.
#ifndef LUMORAIPHONE_SOURCES_OBSERVERSLIST_H_
#define LUMORAIPHONE_SOURCES_OBSERVERSLIST_H_

#include "base/observer_list.h"

namespace phone {

template <class Observer>
class ObserversList {
 public:
  ObserversList()
      : observers_(ObserverListBase<Observer>::NOTIFY_EXISTING_ONLY) {}
  ObserversList(const ObserversList&) = delete;
  ObserversList& operator=(const ObserversList&) = delete;

  void addObserver(Observer* observer) {
    if (!observers_.HasObserver(observer))
      observers_.AddObserver(observer);
  }
  void removeObserver(Observer* observer) {
    observers_.RemoveObserver(observer);
  }

  // Calls `action` with `args` on every observer.
  template <typename... Params, typename... Args>
  void invokeAction(void (Observer::*action)(Params...), const Args&... args) {
    typename ObserverListBase<Observer>::Iterator it(observers_);
    while (Observer* observer = it.GetNext())
      (observer->*action)(args...);
  }

 private:
  ObserverList<Observer> observers_;
};

}  // namespace phone

#endif  // LUMORAIPHONE_SOURCES_OBSERVERSLIST_H_
