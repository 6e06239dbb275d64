// The program's bundle: its information values ("CFBundleDisplayName",
// "CFBundleVersion", "BuildNumber", "NSHumanReadableCopyright"), which the
// program installs from its build settings at start-up, and the folder of
// its resources (images, texts). Main thread only.
#ifndef PLATFORM_UIKIT_BUNDLE_H_
#define PLATFORM_UIKIT_BUNDLE_H_

#include <map>
#include <string>

#include "platform/cg/geometry.h"

namespace uikit {

void SetBundleInfo(std::map<std::string, std::string> info);
// Empty for a key the bundle does not have.
std::string BundleInfoValue(const std::string& key);

void SetBundleResourceDirectory(std::string directory);
// The path of the regular file `name` among the resources; empty when there
// is none.
std::string BundleResourcePath(const std::string& name);
// The size of the PNG image `name`, one pixel a point; zero when it is
// missing or no PNG.
cg::Size BundleImageSize(const std::string& name);
// The bytes of the resource file `name`; empty when there is none.
std::string BundleResourceText(const std::string& name);

}  // namespace uikit

#endif  // PLATFORM_UIKIT_BUNDLE_H_
