// A fresh folder in $TMPDIR (else /tmp) for one test, removed with all it
// holds when the object goes away.
#ifndef BASE_TEST_SCOPED_TEST_DIR_H_
#define BASE_TEST_SCOPED_TEST_DIR_H_

#include <cstdlib>
#include <filesystem>
#include <string>

namespace base {
namespace test {

class ScopedTestDir {
 public:
  ScopedTestDir() {
    const char* tmp = getenv("TMPDIR");
    std::string templ = std::string(tmp ? tmp : "/tmp") + "/test.XXXXXX";
    if (mkdtemp(templ.data()))
      path_ = templ;
  }
  ~ScopedTestDir() {
    if (!path_.empty())
      std::filesystem::remove_all(path_);
  }

  ScopedTestDir(const ScopedTestDir&) = delete;
  ScopedTestDir& operator=(const ScopedTestDir&) = delete;

  // Empty when the folder could not be made.
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace test
}  // namespace base

#endif  // BASE_TEST_SCOPED_TEST_DIR_H_
