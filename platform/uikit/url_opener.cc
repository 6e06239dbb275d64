/*
 * Decides which addresses can be opened and passes them to the desktop workspace. Open() does not
 * repeat the checks of CanOpen(), so a caller that wants the scheme limit asks that first.
 */
#include "platform/uikit/url_opener.h"

#include "platform/appkit/workspace.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <sstream>

namespace uikit {
namespace {

// `scheme` must be lower case, as only the address is lowered. The colon keeps "http" from
// matching "https:", and an address with nothing after it is refused.
bool HasScheme(const std::string& url, const char* scheme) {
  const std::string prefix = std::string(scheme) + ":";
  if (url.size() <= prefix.size())
    return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(url[i])) != prefix[i])
      return false;
  }
  return true;
}

bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  if (!path)
    return false;
  std::istringstream folders(path);
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    if (folder.empty())
      continue;
    const std::string candidate = folder + "/" + program;
    struct stat info;
    // Folders can carry the execute bit too, hence the regular file check.
    if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        access(candidate.c_str(), X_OK) == 0)
      return true;
  }
  return false;
}

}  // namespace

bool SpawningUrlOpener::CanOpen(const std::string& url) const {
  return (HasScheme(url, "http") || HasScheme(url, "https") ||
          HasScheme(url, "mailto")) &&
         OnPath("xdg-open");
}

bool SpawningUrlOpener::Open(const std::string& url) {
  return appkit::XdgWorkspace().OpenURL(url);
}

}  // namespace uikit
