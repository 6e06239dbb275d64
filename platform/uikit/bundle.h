// The program's bundle: its information values ("CFBundleDisplayName",
// "CFBundleVersion", "BuildNumber", "NSHumanReadableCopyright"), which the
// program installs from its build settings at start-up. Main thread only.
#ifndef PLATFORM_UIKIT_BUNDLE_H_
#define PLATFORM_UIKIT_BUNDLE_H_

#include <map>
#include <string>

namespace uikit {

void SetBundleInfo(std::map<std::string, std::string> info);
// Empty for a key the bundle does not have.
std::string BundleInfoValue(const std::string& key);

}  // namespace uikit

#endif  // PLATFORM_UIKIT_BUNDLE_H_
