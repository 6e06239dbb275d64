// Short messages to the desktop user: a modal alert that returns when the
// user has closed it, or a sheet on a window that returns at once. Texts
// are shown as they stand; callers pass localised ones.
#ifndef PLATFORM_APPKIT_ALERTS_H_
#define PLATFORM_APPKIT_ALERTS_H_

#include <string>
#include <vector>

namespace appkit {

class Window;

class Alerts {
 public:
  virtual ~Alerts() = default;
  // Blocks in a modal run (the run loop keeps serving its common modes)
  // and answers the index of the button pressed; with no buttons there is
  // one "OK" button, index 0. `informative` may be empty.
  virtual int RunModal(const std::string& message,
                       const std::string& informative,
                       const std::vector<std::string>& buttons) = 0;
  // A sheet with an "OK" button on `parent`; returns at once and tells no
  // one when it closes. With no parent it logs the text and shows nothing.
  virtual void ShowSheet(Window* parent,
                         const std::string& message,
                         const std::string& informative) = 0;
};

}  // namespace appkit

#endif  // PLATFORM_APPKIT_ALERTS_H_
