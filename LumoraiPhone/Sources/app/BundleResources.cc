#include "LumoraiPhone/Sources/app/BundleResources.h"

#include "platform/uikit/bundle.h"

namespace phone {

void InstallBundleResources() {
  // The recommendation mail's body, sent as plain text.
  uikit::SetBundleResources({
      {"tell_about.html",
       "Hi,\n\n"
       "I use Kestova Lumora: it makes my iPhone a camera, a microphone and "
       "a headphone for my computer, over Wi-Fi.\n\n"
       "Have a look at https://www.kestova.example/\n"},
  });
}

}  // namespace phone
