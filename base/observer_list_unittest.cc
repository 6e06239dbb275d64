#include "base/observer_list.h"

#include <functional>
#include <string>

#include <gtest/gtest.h>

namespace {

class Observer {
 public:
  virtual ~Observer() = default;
  virtual void Notify() = 0;
};

// Records its calls in a shared log and runs an optional action on each.
class Recorder : public Observer {
 public:
  Recorder(char name, std::string* log) : name_(name), log_(log) {}
  void Notify() override {
    *log_ += name_;
    if (action)
      action();
  }
  std::function<void()> action;

 private:
  char name_;
  std::string* log_;
};

std::string NotifyAll(ObserverList<Observer>& list, std::string* log) {
  log->clear();
  FOR_EACH_OBSERVER(Observer, list, Notify());
  return *log;
}

TEST(ObserverListTest, ChangesDuringNotification) {
  std::string log;
  Recorder a('a', &log), b('b', &log), c('c', &log), d('d', &log);
  ObserverList<Observer> list;
  list.AddObserver(&a);
  list.AddObserver(&b);
  list.AddObserver(&c);

  // b removes itself and c: neither runs again in this notification.
  b.action = [&] {
    list.RemoveObserver(&b);
    list.RemoveObserver(&c);
  };
  EXPECT_EQ("ab", NotifyAll(list, &log));
  EXPECT_EQ("a", NotifyAll(list, &log));

  // An observer added during a notification runs in that notification.
  a.action = [&] {
    list.AddObserver(&d);
    a.action = nullptr;
  };
  EXPECT_EQ("ad", NotifyAll(list, &log));
}

TEST(ObserverListTest, DuplicatesAndNestedNotifications) {
  std::string log;
  Recorder a('a', &log), b('b', &log);
  ObserverList<Observer> list;
  list.AddObserver(&a);
  list.AddObserver(&a);
  EXPECT_EQ("aa", NotifyAll(list, &log));
  list.RemoveObserver(&a);
  EXPECT_EQ("a", NotifyAll(list, &log));
  list.RemoveObserver(&b);  // not present: nothing changes

  // A nested notification removing an observer leaves no hole behind.
  list.AddObserver(&b);
  bool nested = false;
  a.action = [&] {
    if (nested)
      return;
    nested = true;
    FOR_EACH_OBSERVER(Observer, list, Notify());
    list.RemoveObserver(&a);
  };
  EXPECT_EQ("aabb", NotifyAll(list, &log));
  a.action = nullptr;
  EXPECT_EQ("b", NotifyAll(list, &log));
}

}  // namespace
