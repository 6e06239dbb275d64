#include "platform/runtime_dir/runtime_dir.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "gtest/gtest.h"

namespace runtime_dir {
namespace {

enum class Kind { kUnset, kPrivate, kOpen, kSymlink, kForeign, kMissing };

class RuntimeDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string templ = std::string(getenv("TMPDIR")) + "/runtime_dir.XXXXXX";
    ASSERT_NE(mkdtemp(templ.data()), nullptr);
    root_ = templ;
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  // Makes root/name of the given kind and returns its path ("" for kUnset).
  std::string Make(Kind kind, const std::string& name) {
    std::string path = root_ + "/" + name;
    switch (kind) {
      case Kind::kUnset:
        return "";
      case Kind::kMissing:
        break;
      case Kind::kPrivate:
        EXPECT_EQ(mkdir(path.c_str(), 0700), 0);
        break;
      case Kind::kOpen:
        EXPECT_EQ(mkdir(path.c_str(), 0700), 0);
        EXPECT_EQ(chmod(path.c_str(), 0755), 0);
        break;
      case Kind::kForeign:
        EXPECT_EQ(mkdir(path.c_str(), 0700), 0);
        EXPECT_EQ(chown(path.c_str(), geteuid() + 1, getegid()), 0);
        break;
      case Kind::kSymlink:
        EXPECT_EQ(mkdir((path + ".target").c_str(), 0700), 0);
        EXPECT_EQ(symlink((path + ".target").c_str(), path.c_str()), 0);
        break;
    }
    return path;
  }

  std::string root_;
};

TEST_F(RuntimeDirTest, ChoosesThePrivateFolder) {
  enum Expect { kNone, kOverride, kXdg, kFallback };
  struct Case {
    const char* name;
    Kind override_dir, xdg, fallback;
    Expect expect;
  } cases[] = {
      {"override wins", Kind::kPrivate, Kind::kPrivate, Kind::kPrivate,
       kOverride},
      {"open override is none", Kind::kOpen, Kind::kPrivate, Kind::kPrivate,
       kNone},
      {"missing override is none", Kind::kMissing, Kind::kPrivate,
       Kind::kPrivate, kNone},
      {"private xdg", Kind::kUnset, Kind::kPrivate, Kind::kPrivate, kXdg},
      {"open xdg, fallback made", Kind::kUnset, Kind::kOpen, Kind::kMissing,
       kFallback},
      {"symlinked xdg", Kind::kUnset, Kind::kSymlink, Kind::kPrivate,
       kFallback},
      {"foreign xdg", Kind::kUnset, Kind::kForeign, Kind::kPrivate, kFallback},
      {"no xdg, fallback made", Kind::kUnset, Kind::kUnset, Kind::kMissing,
       kFallback},
      {"symlinked fallback", Kind::kUnset, Kind::kUnset, Kind::kSymlink, kNone},
      {"open fallback", Kind::kUnset, Kind::kUnset, Kind::kOpen, kNone},
      {"foreign fallback", Kind::kUnset, Kind::kUnset, Kind::kForeign, kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string override_dir = Make(c.override_dir, "override");
    std::string xdg = Make(c.xdg, "xdg");
    std::string fallback = Make(c.fallback, "fallback");
    std::string expected[] = {"", override_dir, xdg, fallback};
    EXPECT_EQ(Resolve(override_dir.c_str(), xdg.c_str(), fallback),
              expected[c.expect]);
    if (c.expect == kFallback) {
      EXPECT_TRUE(IsPrivateDir(fallback));
    }
    if (c.fallback == Kind::kSymlink) {
      struct stat st;
      ASSERT_EQ(stat((fallback + ".target").c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, 0700u);
    }
    std::filesystem::remove_all(root_);
    ASSERT_EQ(mkdir(root_.c_str(), 0700), 0);
  }
}

TEST_F(RuntimeDirTest, RefusesRelativeAndTrimsSlashes) {
  std::string xdg = Make(Kind::kPrivate, "xdg");
  EXPECT_EQ(Resolve(nullptr, (xdg + "//").c_str(), root_ + "/fallback"), xdg);
  EXPECT_EQ(Resolve("override", xdg.c_str(), root_ + "/fallback"), "");
  EXPECT_EQ(Resolve(nullptr, nullptr, root_ + "/missing/fallback"), "");
}

TEST_F(RuntimeDirTest, GetHonoursTheOverrideVariable) {
  std::string dir = Make(Kind::kPrivate, "override");
  ASSERT_EQ(setenv(kOverrideVariable, dir.c_str(), 1), 0);
  EXPECT_EQ(Get(), dir);
  ASSERT_EQ(unsetenv(kOverrideVariable), 0);
  // The test environment's XDG_RUNTIME_DIR is private.
  EXPECT_EQ(Get(), WithoutTrailingSlashes(getenv("XDG_RUNTIME_DIR")));
}

TEST_F(RuntimeDirTest, OpenPrivateFileKeepsOnlyOwnRegularFiles) {
  const std::string target = root_ + "/target";
  { std::ofstream(target) << "victim"; }
  const struct {
    const char* name;
    int flags;
    bool kept;
  } cases[] = {
      {"new", O_RDWR | O_CREAT, true},
      {"existing", O_RDWR, true},
      {"missing", O_RDWR, false},
      {"symlink", O_RDWR | O_CREAT, false},
      {"folder", O_RDONLY, false},
      {"fifo", O_RDONLY, false},
      {"foreign", O_RDWR | O_CREAT, false},
  };
  ASSERT_EQ(
      close(open((root_ + "/existing").c_str(), O_CREAT | O_WRONLY, 0600)), 0);
  ASSERT_EQ(symlink(target.c_str(), (root_ + "/symlink").c_str()), 0);
  ASSERT_EQ(mkdir((root_ + "/folder").c_str(), 0700), 0);
  ASSERT_EQ(mkfifo((root_ + "/fifo").c_str(), 0600), 0);
  ASSERT_EQ(close(open((root_ + "/foreign").c_str(), O_CREAT | O_WRONLY, 0600)),
            0);
  ASSERT_EQ(chown((root_ + "/foreign").c_str(), geteuid() + 1, getegid()), 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    struct stat st;
    const int fd = OpenPrivateFile(root_ + "/" + c.name, c.flags, &st);
    EXPECT_EQ(c.kept, fd >= 0);
    if (fd >= 0) {
      EXPECT_EQ(st.st_mode & 07777, 0600u);
      EXPECT_EQ(fcntl(fd, F_GETFD), FD_CLOEXEC);
      EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
      close(fd);
    }
  }
  std::ifstream in(target);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "victim");
}

}  // namespace
}  // namespace runtime_dir
