// Helpers for tests that run Qt's loop, which drives the cf loop.
#ifndef PLATFORM_QT_LOOP_QT_TEST_UTIL_H_
#define PLATFORM_QT_LOOP_QT_TEST_UTIL_H_

#include <QCoreApplication>
#include <QElapsedTimer>

namespace qt_loop {

// Runs Qt's loop until `done`; false when it did not come within a
// generous while.
template <typename Done>
bool RunUntil(Done done) {
  QElapsedTimer waited;
  waited.start();
  while (!done()) {
    if (waited.elapsed() > 60000)
      return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

}  // namespace qt_loop

#endif  // PLATFORM_QT_LOOP_QT_TEST_UTIL_H_
