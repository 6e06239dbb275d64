#include "platform/uikit/url_opener.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <sstream>
#include <thread>
#include <utility>

extern char** environ;

namespace uikit {
namespace {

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
    if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        access(candidate.c_str(), X_OK) == 0)
      return true;
  }
  return false;
}

}  // namespace

SpawningUrlOpener::SpawningUrlOpener(std::string program)
    : program_(std::move(program)) {}

bool SpawningUrlOpener::CanOpen(const std::string& url) const {
  return (HasScheme(url, "http") || HasScheme(url, "https") ||
          HasScheme(url, "mailto")) &&
         OnPath(program_);
}

bool SpawningUrlOpener::Open(const std::string& url) {
  std::string program = program_;
  std::string argument = url;
  char* argv[] = {program.data(), argument.data(), nullptr};
  pid_t pid;
  if (posix_spawnp(&pid, program_.c_str(), nullptr, nullptr, argv, environ))
    return false;
  // Nobody waits for the opener; reap it off the main thread.
  std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
  return true;
}

}  // namespace uikit
