// tonquayd for one test: a private runtime folder of the test's own, which
// the runtime-folder override names while the object lives, and the daemon
// serving its socket there. A daemon still running at the end is killed.
#ifndef TESTS_AUDIO_SYSTEM_SCOPED_TONQUAYD_H_
#define TESTS_AUDIO_SYSTEM_SCOPED_TONQUAYD_H_

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "base/test/scoped_test_dir.h"
#include "platform/runtime_dir/runtime_dir.h"
#include "tests/audio_system/child_process.h"

namespace audio_system_test {

class ScopedTonquayd {
 public:
  ScopedTonquayd() = default;
  ~ScopedTonquayd() {
    daemon_.reset();
    unsetenv(runtime_dir::kOverrideVariable);
  }
  ScopedTonquayd(const ScopedTonquayd&) = delete;
  ScopedTonquayd& operator=(const ScopedTonquayd&) = delete;

  // Starts the daemon at |path|; its first line, which says where it
  // listens, or "" when it could not start.
  std::string Start(const char* path) {
    if (dir_.path().empty())
      return "";
    setenv(runtime_dir::kOverrideVariable, dir_.path().c_str(), 1);
    daemon_ = std::make_unique<ChildProcess>(std::vector<std::string>{path});
    return daemon_->ReadLine();
  }
  // Asks a running daemon to end; its exit status (0 for a clean end), or
  // 0 when none runs.
  int Stop() { return running() ? daemon_->Terminate() : 0; }

  bool running() const { return daemon_ && daemon_->pid() > 0; }
  ChildProcess* daemon() { return daemon_.get(); }
  // The runtime folder, where tests may keep their files too.
  const std::string& dir() const { return dir_.path(); }

 private:
  base::test::ScopedTestDir dir_;
  std::unique_ptr<ChildProcess> daemon_;
};

}  // namespace audio_system_test

#endif  // TESTS_AUDIO_SYSTEM_SCOPED_TONQUAYD_H_
