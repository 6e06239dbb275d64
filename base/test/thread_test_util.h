// Helpers for tests that run code on PlatformThread threads.
#ifndef BASE_TEST_THREAD_TEST_UTIL_H_
#define BASE_TEST_THREAD_TEST_UTIL_H_

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/platform_thread.h"

namespace base {
namespace test {

// A thread body that runs a function.
class FunctionDelegate : public PlatformThread::Delegate {
 public:
  explicit FunctionDelegate(std::function<void()> body)
      : body_(std::move(body)) {}
  void ThreadMain() override { body_(); }

 private:
  std::function<void()> body_;
};

// Runs body(i) for i in [0, count) on count joinable threads at once and
// returns when all have ended. False when a thread could not be started.
inline bool RunOnThreads(int count, const std::function<void(int)>& body) {
  std::vector<std::unique_ptr<FunctionDelegate>> delegates;
  std::vector<PlatformThreadHandle> handles;
  bool started = true;
  for (int i = 0; i < count; ++i) {
    delegates.push_back(
        std::make_unique<FunctionDelegate>([&body, i] { body(i); }));
    PlatformThreadHandle handle;
    if (!PlatformThread::Create(0, delegates.back().get(), &handle)) {
      started = false;
      break;
    }
    handles.push_back(handle);
  }
  for (PlatformThreadHandle handle : handles)
    PlatformThread::Join(handle);
  return started;
}

// Returns once the thread `id` of this process sleeps interruptibly (in a
// lock, a wait or a join) or has ended, so that a test can tell that it is
// blocked without timing it.
inline void WaitUntilBlocked(PlatformThreadId id) {
  const std::string path = "/proc/self/task/" + std::to_string(id) + "/stat";
  for (;;) {
    std::ifstream stat(path);
    std::string line;
    if (!std::getline(stat, line))
      return;
    // The state follows the parenthesised command name.
    const size_t end = line.rfind(')');
    if (end != std::string::npos && end + 2 < line.size() &&
        line[end + 2] == 'S')
      return;
    PlatformThread::YieldCurrentThread();
  }
}

// The threads of this process that have not ended. An ending thread leaves
// the address space before the kernel unlists it, and a join on it returns
// in between, so a thread with no memory counts as gone.
inline int LiveThreadCount() {
  int count = 0;
  for (const auto& task :
       std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream statm(task.path() / "statm");
    long pages = 0;
    if (statm >> pages && pages > 0)
      ++count;
  }
  return count;
}

}  // namespace test
}  // namespace base

#endif  // BASE_TEST_THREAD_TEST_UTIL_H_
