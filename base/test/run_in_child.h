// Runs a function in a forked child process, for tests of what another
// process sees.
#ifndef BASE_TEST_RUN_IN_CHILD_H_
#define BASE_TEST_RUN_IN_CHILD_H_

#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace base {
namespace test {

// The child's exit status, which is body's result (0 to 255); -1 when the
// child could not be started or did not end normally.
inline int RunInChild(const std::function<int()>& body) {
  const pid_t child = fork();
  if (child == 0)
    _exit(body());
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status))
    return -1;
  return WEXITSTATUS(status);
}

}  // namespace test
}  // namespace base

#endif  // BASE_TEST_RUN_IN_CHILD_H_
