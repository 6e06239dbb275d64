// The list of observers every notifying class keeps. Observers are called
// synchronously in the order they were added and may add or remove observers,
// themselves included, while a notification runs. Single-threaded: each list
// lives on one run loop and has no lock.
#ifndef BASE_OBSERVER_LIST_H_
#define BASE_OBSERVER_LIST_H_

#include <algorithm>
#include <cstddef>
#include <limits>
#include <vector>

template <class ObserverType>
class ObserverListBase {
 public:
  enum NotificationType {
    // Observers added during a notification are called in that notification.
    NOTIFY_ALL = 0,
    // A notification calls at most the observers present when it started.
    NOTIFY_EXISTING_ONLY = 1,
  };

  // Walks the list for one notification. While any iterator lives, removal
  // leaves a null slot instead of erasing, so indices stay stable.
  class Iterator {
   public:
    explicit Iterator(ObserverListBase<ObserverType>& list)
        : list_(list),
          index_(0),
          max_index_(list.type_ == NOTIFY_ALL
                         ? std::numeric_limits<size_t>::max()
                         : list.observers_.size()) {
      ++list_.notify_depth_;
    }
    ~Iterator() {
      if (--list_.notify_depth_ == 0)
        list_.Compact();
    }
    Iterator(const Iterator&) = delete;
    Iterator& operator=(const Iterator&) = delete;

    ObserverType* GetNext() {
      const std::vector<ObserverType*>& observers = list_.observers_;
      const size_t end = std::min(max_index_, observers.size());
      while (index_ < end && !observers[index_])
        ++index_;
      return index_ < end ? observers[index_++] : nullptr;
    }

   private:
    ObserverListBase<ObserverType>& list_;
    size_t index_;
    size_t max_index_;
  };

  ObserverListBase() = default;
  explicit ObserverListBase(NotificationType type) : type_(type) {}
  ObserverListBase(const ObserverListBase&) = delete;
  ObserverListBase& operator=(const ObserverListBase&) = delete;

  // An observer added twice is called twice.
  void AddObserver(ObserverType* obs) { observers_.push_back(obs); }

  // Removes the first registration of |obs|; unknown observers are ignored.
  void RemoveObserver(ObserverType* obs) {
    auto it = std::find(observers_.begin(), observers_.end(), obs);
    if (it == observers_.end())
      return;
    if (notify_depth_)
      *it = nullptr;
    else
      observers_.erase(it);
  }

  bool HasObserver(const ObserverType* obs) const {
    return std::find(observers_.begin(), observers_.end(), obs) !=
           observers_.end();
  }

  // Erases the null slots that removals during notifications left.
  void Compact() {
    observers_.erase(std::remove(observers_.begin(), observers_.end(), nullptr),
                     observers_.end());
  }

 private:
  std::vector<ObserverType*> observers_;
  int notify_depth_ = 0;
  NotificationType type_ = NOTIFY_ALL;
};

template <class ObserverType, bool check_empty = false>
class ObserverList : public ObserverListBase<ObserverType> {
 public:
  using ObserverListBase<ObserverType>::ObserverListBase;
};

// Calls |func| on every observer of |list| (an ObserverList), in order.
#define FOR_EACH_OBSERVER(ObserverType, list, func)            \
  do {                                                         \
    ObserverListBase<ObserverType>::Iterator it_inside_(list); \
    ObserverType* obs_;                                        \
    while ((obs_ = it_inside_.GetNext()) != nullptr)           \
      obs_->func;                                              \
  } while (0)

#endif  // BASE_OBSERVER_LIST_H_
