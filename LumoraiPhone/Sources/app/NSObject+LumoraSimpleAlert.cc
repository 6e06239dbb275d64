/*
 * Builds the alert view and shows it in one expression, keeping no pointer to it afterwards.
 */
#include "LumoraiPhone/Sources/app/NSObject+LumoraSimpleAlert.h"

#include "platform/localized/localized.h"
#include "platform/uikit/alert_view.h"

namespace phone {

void alert(const std::string& message, const std::string& title) {
  uikit::AlertView::Create(title, message, nullptr, localized::Text("OK"), {})
      ->show();
}

}  // namespace phone
