// Switches LC_NUMERIC to a locale whose decimal separator is a comma, as a
// GUI toolkit may do, for the life of the object. The machine may have no
// such locale generated, so one is compiled into a private folder; active()
// is false when that was not possible.
#ifndef BASE_TEST_SCOPED_COMMA_LOCALE_H_
#define BASE_TEST_SCOPED_COMMA_LOCALE_H_

#include <spawn.h>
#include <sys/wait.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/test/scoped_test_dir.h"

extern char** environ;

namespace base {
namespace test {

class ScopedCommaLocale {
 public:
  ScopedCommaLocale() {
    if (dir_.path().empty())
      return;
    const std::string locale_dir = dir_.path() + "/de_DE.UTF-8";
    const char* argv[] = {"localedef",        "-i",   "de_DE", "-f", "UTF-8",
                          locale_dir.c_str(), nullptr};
    pid_t pid = 0;
    int status = 0;
    if (posix_spawnp(&pid, "localedef", nullptr, nullptr,
                     const_cast<char**>(argv), environ) == 0)
      waitpid(pid, &status, 0);
    setenv("LOCPATH", dir_.path().c_str(), 1);
    active_ = setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr &&
              std::strcmp(localeconv()->decimal_point, ",") == 0;
    unsetenv("LOCPATH");
  }
  ~ScopedCommaLocale() { setlocale(LC_NUMERIC, "C"); }
  ScopedCommaLocale(const ScopedCommaLocale&) = delete;
  ScopedCommaLocale& operator=(const ScopedCommaLocale&) = delete;

  bool active() const { return active_; }

 private:
  ScopedTestDir dir_;
  bool active_ = false;
};

}  // namespace test
}  // namespace base

#endif  // BASE_TEST_SCOPED_COMMA_LOCALE_H_
