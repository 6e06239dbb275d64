// The host's item in the desktop's status area (the tray): an image, a
// tool tip and a menu. Where the desktop has no status area the item shows
// nothing; the application asks Application::HasStatusBar first.
#ifndef PLATFORM_APPKIT_STATUS_ITEM_H_
#define PLATFORM_APPKIT_STATUS_ITEM_H_

#include <string>

#include "platform/appkit/menu.h"

namespace appkit {

class StatusItem {
 public:
  virtual ~StatusItem() = default;
  // An image by resource name ("connected.png").
  virtual void SetImage(const std::string& name) = 0;
  virtual void SetToolTip(const std::string& text) = 0;
  virtual void SetMenu(const Menu& menu) = 0;
};

}  // namespace appkit

#endif  // PLATFORM_APPKIT_STATUS_ITEM_H_
