// `--headless`: the scripted front end on a terminal. Commands come from a
// descriptor (standard input) as lines, watched on the main run loop; after
// each pass that changed what is shown the screen's new description goes to
// the output stream. "quit" calls the quit handler; the end of the input
// only stops reading. Main thread only.
#ifndef PLATFORM_UIKIT_HEADLESS_FRONT_END_H_
#define PLATFORM_UIKIT_HEADLESS_FRONT_END_H_

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "platform/uikit/scripted_front_end.h"

namespace cf {
class FdWatch;
class RunLoopSource;
}  // namespace cf

namespace uikit {

class HeadlessFrontEnd {
 public:
  HeadlessFrontEnd(int input_fd, FILE* output, std::function<void()> quit);
  ~HeadlessFrontEnd();
  HeadlessFrontEnd(const HeadlessFrontEnd&) = delete;
  HeadlessFrontEnd& operator=(const HeadlessFrontEnd&) = delete;

 private:
  void ReadInput();
  void Print();

  const int input_fd_;
  FILE* const output_;
  const std::function<void()> quit_;
  ScriptedFrontEnd screen_;
  std::string pending_;
  std::string shown_;
  std::unique_ptr<cf::FdWatch> watch_;
  std::unique_ptr<cf::RunLoopSource> redraw_;
};

}  // namespace uikit

#endif  // PLATFORM_UIKIT_HEADLESS_FRONT_END_H_
