// Short messages to the desktop user on behalf of any host object: modal
// alerts that return once the user closed them, and sheets on the window of
// the object that reports, which return at once. An object answers for a
// window by having `appkit::Window* window()`; a sheet asked of one that
// has none is a programming error, logged with its class name, and shows
// nothing. Main thread only.
#ifndef LUMORAMAC_SOURCES_NSOBJECT_LUMORAALERTS_H_
#define LUMORAMAC_SOURCES_NSOBJECT_LUMORAALERTS_H_

#include <string>
#include <typeinfo>

#include "platform/appkit/alerts.h"

namespace appkit {
class Window;
}

class LumoraAlerts {
 public:
  explicit LumoraAlerts(appkit::Alerts* alerts) : alerts_(alerts) {}

  void alert(const std::string& message) const { alert(message, ""); }
  void alert(const std::string& message, const std::string& informative) const {
    alerts_->RunModal(message, informative, {});
  }

  template <typename Receiver>
  void sheetAlert(Receiver* receiver, const std::string& message) const {
    sheetAlert(receiver, message, "");
  }
  template <typename Receiver>
  void sheetAlert(Receiver* receiver,
                  const std::string& message,
                  const std::string& informative) const {
    if constexpr (requires {
                    {
                      receiver->window()
                      } -> std::convertible_to<appkit::Window*>;
                  }) {
      alerts_->ShowSheet(receiver->window(), message, informative);
    } else {
      ReportNoWindow(typeid(Receiver));
    }
  }

 private:
  static void ReportNoWindow(const std::type_info& receiver);

  appkit::Alerts* const alerts_;
};

#endif  // LUMORAMAC_SOURCES_NSOBJECT_LUMORAALERTS_H_
