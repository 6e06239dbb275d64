// The phone program's text resources ("tell_about.html"), installed into
// the bundle at start-up.
#ifndef LUMORAIPHONE_SOURCES_APP_BUNDLERESOURCES_H_
#define LUMORAIPHONE_SOURCES_APP_BUNDLERESOURCES_H_

namespace phone {

void InstallBundleResources();

}  // namespace phone

#endif  // LUMORAIPHONE_SOURCES_APP_BUNDLERESOURCES_H_
