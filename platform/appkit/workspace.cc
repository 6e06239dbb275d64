/*
 * Opens URLs and folders by starting xdg-open through one shared helper that refuses an empty
 * target or one beginning with a dash.
 */
#include "platform/appkit/workspace.h"

#include <spawn.h>
#include <sys/wait.h>

#include <thread>

#include "base/logging.h"

extern char** environ;

namespace appkit {

namespace {

// An argument that begins with '-' would be read as an option.
bool Spawn(const std::string& target) {
  if (target.empty() || target[0] == '-') {
    LOG(WARNING) << "Refusing to open \"" << target << "\"";
    return false;
  }
  char program[] = "xdg-open";
  std::string arg = target;
  char* argv[] = {program, arg.data(), nullptr};
  pid_t pid;
  int error = posix_spawnp(&pid, program, nullptr, nullptr, argv, environ);
  if (error != 0) {
    LOG(WARNING) << "Couldn't start xdg-open: " << error;
    return false;
  }
  // Waits for the child off the caller's thread, so that it leaves no zombie. Its exit status is
  // dropped: true means only that xdg-open started.
  std::thread([pid] {
    int status;
    waitpid(pid, &status, 0);
  }).detach();
  return true;
}

}  // namespace

bool XdgWorkspace::OpenURL(const std::string& url) {
  return Spawn(url);
}

bool XdgWorkspace::OpenFolder(const std::string& path) {
  return Spawn(path);
}

}  // namespace appkit
