// A program the test runs as a user would: argv only (no shell), the
// test's environment, its standard output read line by line. A child still
// running when the object goes is killed and reaped.
#ifndef TESTS_AUDIO_SYSTEM_CHILD_PROCESS_H_
#define TESTS_AUDIO_SYSTEM_CHILD_PROCESS_H_

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

extern char** environ;

namespace audio_system_test {

class ChildProcess {
 public:
  explicit ChildProcess(const std::vector<std::string>& argv) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
      return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    std::vector<char*> args;
    for (const std::string& arg : argv)
      args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    if (posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ) !=
        0)
      pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    out_ = fds[0];
  }
  ~ChildProcess() {
    Kill();
    if (out_ >= 0)
      close(out_);
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }

  // The next line of standard output, or "" at its end or after `seconds`.
  std::string ReadLine(int seconds = 10) {
    auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
      size_t newline = pending_.find('\n');
      if (newline != std::string::npos) {
        std::string line = pending_.substr(0, newline);
        pending_.erase(0, newline + 1);
        return line;
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      pollfd fd = {out_, POLLIN, 0};
      if (left.count() <= 0 || poll(&fd, 1, left.count()) <= 0)
        return "";
      char buffer[256];
      ssize_t n = read(out_, buffer, sizeof(buffer));
      if (n <= 0)
        return "";
      pending_.append(buffer, n);
    }
  }
  // Everything left on standard output until the child closes it.
  std::string ReadAll() {
    std::string all;
    for (std::string line = ReadLine(); !line.empty(); line = ReadLine())
      all += line + "\n";
    return all;
  }
  // The exit status, or -1 when the child did not exit normally.
  int Wait() {
    if (pid_ <= 0)
      return -1;
    int status = 0;
    pid_t waited = waitpid(pid_, &status, 0);
    pid_ = -1;
    return waited > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // Asks the child to end (SIGTERM) and returns its exit status.
  int Terminate() {
    if (pid_ <= 0)
      return -1;
    kill(pid_, SIGTERM);
    return Wait();
  }
  void Kill() {
    if (pid_ <= 0)
      return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string pending_;
};

}  // namespace audio_system_test

#endif  // TESTS_AUDIO_SYSTEM_CHILD_PROCESS_H_
