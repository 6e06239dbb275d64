/*
 * Gives each test a folder of its own and runs the host program in it as a child process. Spawn()
 * is the common path: it builds the environment from the folder, sends the output to a file there
 * and records the pid, which Wait() removes once the child is reaped. The destructor kills
 * whatever is still recorded before it deletes the folder.
 */
#include "tests/host_app/host_test_util.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace host_test {

// Port 0 in the zeroed address lets the kernel choose, and getsockname tells which port it took.
// Returns 0 on failure.
int FreePort() {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  close(fd);
  return port;
}

// `done` runs at least once, even with no time left, and the deadline is checked only between
// calls, so a slow `done` can overrun it.
bool WaitFor(const std::function<bool()>& done, double seconds) {
  const auto end =
      std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// A file that cannot be opened reads as an empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

HostFolder::HostFolder() {
  const char* tmp = getenv("TMPDIR");
  std::string pattern = std::string(tmp ? tmp : "/tmp") + "/host-XXXXXX";
  // mkdtemp replaces the X's in place, so it needs a writable buffer.
  path_ = mkdtemp(pattern.data());
  for (const char* sub : {"/config", "/data", "/runtime"})
    mkdir((path_ + sub).c_str(), 0700);
}

// Reaping after the kill makes sure that no child still writes into the folder while it is
// removed.
HostFolder::~HostFolder() {
  for (pid_t pid : pids_) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

// Has to agree with the XDG_CONFIG_HOME that Spawn() sets.
std::string HostFolder::settings_path() const {
  return path_ + "/config/lumora/LumoraMac.json";
}

pid_t HostFolder::StartHost(const std::string& program,
                            const std::string& name,
                            bool system_bus) {
  return Spawn(program, name, system_bus, {"--headless"});
}

std::string HostFolder::Command(const std::string& program,
                                const std::string& line) {
  if (Wait(Spawn(program, "command", false, {"--command", line})) < 0)
    return "";
  std::string answer = ReadFile(path_ + "/command.out");
  if (!answer.empty() && answer.back() == '\n')
    answer.pop_back();
  return answer;
}

pid_t HostFolder::Spawn(const std::string& program,
                        const std::string& name,
                        bool system_bus,
                        std::vector<std::string> arguments) {
  std::vector<std::string> env = {
      "HOME=" + path_,
      "XDG_CONFIG_HOME=" + path_ + "/config",
      "XDG_DATA_HOME=" + path_ + "/data",
      "XDG_RUNTIME_DIR=" + path_ + "/runtime",
      "TMPDIR=" + path_,
  };
  const char* bus = getenv("DBUS_SYSTEM_BUS_ADDRESS");
  // Points to a socket that does not exist instead of leaving the variable out, as D-Bus clients
  // would then fall back to the machine's own bus.
  env.push_back("DBUS_SYSTEM_BUS_ADDRESS=" +
                (system_bus && bus ? std::string(bus)
                                   : "unix:path=" + path_ + "/no-bus"));
  for (const char* keep :
       {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "PATH"}) {
    if (const char* value = getenv(keep))
      env.push_back(std::string(keep) + "=" + value);
  }
  // Holds pointers into the strings of `env`, which must not change from here on; the list ends
  // with a null.
  std::vector<char*> envp;
  for (std::string& entry : env)
    envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::string path = program;
  std::vector<char*> argv = {path.data()};
  for (std::string& argument : arguments)
    argv.push_back(argument.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const std::string out = path_ + "/" + name + ".out";
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // Comes after the open, so that stderr joins stdout in the same file.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = -1;
  if (posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(),
                  envp.data()) != 0)
    pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  // A failed start is not recorded: kill(-1) in the destructor would signal every process it may.
  if (pid > 0)
    pids_.push_back(pid);
  return pid;
}

int HostFolder::Wait(pid_t pid) {
  int status = 0;
  if (!WaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }))
    return -1;
  // Once reaped, the pid may be given to another process, so the destructor must not kill it.
  pids_.erase(std::remove(pids_.begin(), pids_.end(), pid), pids_.end());
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace host_test
