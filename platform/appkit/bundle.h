// The host's bundle values, fixed by the build settings.
#ifndef PLATFORM_APPKIT_BUNDLE_H_
#define PLATFORM_APPKIT_BUNDLE_H_

#include "lumora_build_config.h"

namespace appkit {

struct Bundle {
  const char* name;     // CFBundleName
  const char* version;  // CFBundleVersion
  int build_number;     // "BuildNumber"
};

inline constexpr Bundle kMainBundle = {LUMORA_HOST_NAME, LUMORA_HOST_VERSION,
                                       LUMORA_HOST_BUILD};

}  // namespace appkit

#endif  // PLATFORM_APPKIT_BUNDLE_H_
