/*
 * Checks the list's rules on duplicates, removal, order and changes made during a notification.
 * Recorders append their letter and the received value to a shared log, so one string shows who
 * was called, in which order and with what.
 */
#include "LumoraiPhone/Sources/ObserversList.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace phone {
namespace {

class Observer {
 public:
  virtual ~Observer() = default;
  virtual void didStart(int) {}
  virtual void didStop() {}
};

class Recorder : public Observer {
 public:
  Recorder(std::string* log, char name) : log_(log), name_(name) {}
  void didStart(int value) override {
    *log_ += name_ + std::to_string(value);
    // Runs after the entry is logged, which lets a test change the list in the middle of a
    // notification.
    if (on_start)
      on_start();
  }
  std::function<void()> on_start;

 private:
  std::string* log_;
  char name_;
};

TEST(ObserversListTest, NoDuplicatesAndAbsentRemoval) {
  std::string log;
  Recorder a(&log, 'a'), b(&log, 'b');
  ObserversList<Observer> list;
  list.addObserver(&a);
  list.addObserver(&b);
  list.addObserver(&a);
  list.removeObserver(&b);
  // Removing an absent observer must do nothing. Adding b again then puts it at the end, behind a.
  list.removeObserver(&b);
  list.addObserver(&b);
  list.invokeAction(&Observer::didStart, 7);
  EXPECT_EQ("a7b7", log);
  // An operation nobody implements reaches the empty default bodies.
  list.invokeAction(&Observer::didStop);
  EXPECT_EQ("a7b7", log);
}

TEST(ObserversListTest, ChangesDuringNotificationWaitForTheNext) {
  std::string log;
  Recorder a(&log, 'a'), b(&log, 'b'), c(&log, 'c');
  ObserversList<Observer> list;
  list.addObserver(&a);
  list.addObserver(&b);
  a.on_start = [&] {
    list.removeObserver(&b);
    list.addObserver(&c);
  };
  list.invokeAction(&Observer::didStart, 1);
  // b was removed before its turn and c was added after the start, so neither is called in this
  // round.
  EXPECT_EQ("a1", log);
  // Without the hook the second round leaves the list alone and shows the outcome of the first: a,
  // then c.
  a.on_start = nullptr;
  list.invokeAction(&Observer::didStart, 2);
  EXPECT_EQ("a1a2c2", log);
}

}  // namespace
}  // namespace phone
