// A menu as the host builds it: items in order, each a title and the action
// it runs; an item without a title is a separator.
#ifndef PLATFORM_APPKIT_MENU_H_
#define PLATFORM_APPKIT_MENU_H_

#include <functional>
#include <string>
#include <vector>

namespace appkit {

struct MenuItem {
  std::string title;
  std::function<void()> action;
};

using Menu = std::vector<MenuItem>;

}  // namespace appkit

#endif  // PLATFORM_APPKIT_MENU_H_
