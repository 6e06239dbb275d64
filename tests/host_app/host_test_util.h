// Helpers for tests that run the host: a free loopback port, waiting on a
// condition in real time, and lumora-host started headless in a folder of
// its own (settings, logs, control socket) with its output in a file.
#ifndef TESTS_HOST_APP_HOST_TEST_UTIL_H_
#define TESTS_HOST_APP_HOST_TEST_UTIL_H_

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace host_test {

// A TCP port that nobody on 127.0.0.1 listens on right now.
int FreePort();

// Polls `done` every 10 ms; false after `seconds`.
bool WaitFor(const std::function<bool()>& done, double seconds = 20);

std::string ReadFile(const std::string& path);

// A private folder under $TMPDIR for one host, removed with the object;
// hosts still running are killed first.
class HostFolder {
 public:
  HostFolder();
  HostFolder(const HostFolder&) = delete;
  HostFolder& operator=(const HostFolder&) = delete;
  ~HostFolder();

  const std::string& path() const { return path_; }
  // The host's settings file.
  std::string settings_path() const;

  // Starts `program` --headless with this folder as its home; its output
  // goes to path()/`name`.out. The system bus is the caller's
  // DBUS_SYSTEM_BUS_ADDRESS when `system_bus`, else none at all, so that
  // nothing is published.
  pid_t StartHost(const std::string& program,
                  const std::string& name,
                  bool system_bus);
  // Runs `program` --command `line` with this folder's settings; what it
  // printed without its line end, "" when it did not end in time.
  std::string Command(const std::string& program, const std::string& line);
  // The exit status once `pid` ended (128 + signal when killed); -1 when it
  // did not end in time.
  int Wait(pid_t pid);

 private:
  pid_t Spawn(const std::string& program,
              const std::string& name,
              bool system_bus,
              std::vector<std::string> arguments);

  std::string path_;
  std::vector<pid_t> pids_;
};

}  // namespace host_test

#endif  // TESTS_HOST_APP_HOST_TEST_UTIL_H_
