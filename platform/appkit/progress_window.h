// A window with a status line and a progress bar that blocks the rest of
// the user interface while long work runs: RunModal() returns after
// StopModal(), which a callback of the run loop calls; the loop's common
// modes are served meanwhile.
#ifndef PLATFORM_APPKIT_PROGRESS_WINDOW_H_
#define PLATFORM_APPKIT_PROGRESS_WINDOW_H_

#include <string>

#include "platform/appkit/window.h"

namespace appkit {

class ProgressWindow : public Window {
 public:
  // 0 to 100.
  virtual void SetProgress(double percent) = 0;
  virtual void SetText(const std::string& text) = 0;
  virtual void RunModal() = 0;
  virtual void StopModal() = 0;
};

}  // namespace appkit

#endif  // PLATFORM_APPKIT_PROGRESS_WINDOW_H_
