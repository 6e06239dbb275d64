#include "LumoraiPhone/Sources/app/NSObject+LumoraSimpleAlert.h"

#include "platform/localization/localization.h"
#include "platform/uikit/alert_view.h"

namespace phone {

void alert(const std::string& message, const std::string& title) {
  uikit::AlertView::Create(title, message, nullptr, l10n::Localized("OK"), {})
      ->show();
}

}  // namespace phone
