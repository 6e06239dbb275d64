/*
 * Tries the private-folder rules on real folders, links and files built under a ScopedTestDir.
 * Make builds a folder of a given Kind for the table of Resolve cases, and the other tests cover
 * Get, HomeDir and OpenPrivateFile. The foreign cases give a file or folder to another uid, which
 * on Linux takes CAP_CHOWN, so without that privilege their setup fails.
 */
#include "platform/runtime_dir/runtime_dir.h"

#include <fcntl.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

#include "base/test/scoped_env_var.h"
#include "base/test/scoped_test_dir.h"
#include "gtest/gtest.h"

namespace runtime_dir {
namespace {

// Only kPrivate passes IsPrivateDir as built: kOpen has the wrong mode, kForeign the wrong owner,
// and kSymlink is a link.
enum class Kind { kUnset, kPrivate, kOpen, kSymlink, kForeign, kMissing };

// Makes root/name of the given kind and returns its path ("" for kUnset).
std::string Make(const base::test::ScopedTestDir& root,
                 Kind kind,
                 const std::string& name) {
  std::string path = root.path() + "/" + name;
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
      // mkdir's mode is cut by the umask while chmod's is not, so the folder is 0755 under any
      // umask.
      EXPECT_EQ(chmod(path.c_str(), 0755), 0);
      break;
    case Kind::kForeign:
      EXPECT_EQ(mkdir(path.c_str(), 0700), 0);
      EXPECT_EQ(chown(path.c_str(), geteuid() + 1, getegid()), 0);
      break;
    case Kind::kSymlink:
      // The target would pass the checks itself, so a refusal shows that the link was not
      // followed.
      EXPECT_EQ(mkdir((path + ".target").c_str(), 0700), 0);
      EXPECT_EQ(symlink((path + ".target").c_str(), path.c_str()), 0);
      break;
  }
  return path;
}

TEST(RuntimeDirTest, ChoosesThePrivateFolder) {
  enum Expect { kNone, kOverride, kXdg, kFallback };
  // A given override that fails ends the search even when xdg is private, whereas a failing xdg
  // moves on to the fallback.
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
    base::test::ScopedTestDir root;
    std::string override_dir = Make(root, c.override_dir, "override");
    std::string xdg = Make(root, c.xdg, "xdg");
    std::string fallback = Make(root, c.fallback, "fallback");
    // Indexed by Expect, so the order must match that enum: kXdg is 2 and picks xdg.
    std::string expected[] = {"", override_dir, xdg, fallback};
    EXPECT_EQ(Resolve(override_dir.c_str(), xdg.c_str(), fallback),
              expected[c.expect]);
    // In the kMissing cases nothing was there before, so this also shows that Resolve made the
    // folder with mode 0700.
    if (c.expect == kFallback) {
      EXPECT_TRUE(IsPrivateDir(fallback));
    }
    // mkdir on the link gives EEXIST, so Resolve goes on to the check and refuses; the folder
    // behind the link must keep its mode.
    if (c.fallback == Kind::kSymlink) {
      struct stat st;
      ASSERT_EQ(stat((fallback + ".target").c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, 0700u);
    }
  }
}

TEST(RuntimeDirTest, RefusesRelativeAndTrimsSlashes) {
  base::test::ScopedTestDir root;
  std::string xdg = Make(root, Kind::kPrivate, "xdg");
  std::string fallback = root.path() + "/fallback";
  // The slashes are trimmed before the check, and the trimmed path is what comes back.
  EXPECT_EQ(Resolve(nullptr, (xdg + "//").c_str(), fallback), xdg);
  // A relative override fails on its first character, and the private xdg is not tried instead.
  EXPECT_EQ(Resolve("override", xdg.c_str(), fallback), "");
  // Resolve makes only the last component; without its parent, mkdir fails with ENOENT, which is
  // not the tolerated EEXIST.
  EXPECT_EQ(Resolve(nullptr, nullptr, root.path() + "/missing/fallback"), "");
}

TEST(RuntimeDirTest, GetHonoursTheOverrideVariable) {
  base::test::ScopedTestDir root;
  std::string dir = Make(root, Kind::kPrivate, "override");
  ASSERT_EQ(setenv(kOverrideVariable, dir.c_str(), 1), 0);
  EXPECT_EQ(Get(), dir);
  ASSERT_EQ(unsetenv(kOverrideVariable), 0);
  // The test environment's XDG_RUNTIME_DIR is private.
  EXPECT_EQ(Get(), WithoutTrailingSlashes(getenv("XDG_RUNTIME_DIR")));
}

TEST(RuntimeDirTest, HomeFallsBackToThePasswordDatabase) {
  // The user running the test needs an entry in the database, as getpwuid gives null without one.
  const std::string passwd_home = getpwuid(geteuid())->pw_dir;
  const struct {
    const char* home;  // null: unset
    std::string expected;
  } cases[] = {
      {"/home/someone", "/home/someone"},
      {nullptr, passwd_home},
      {"", passwd_home},
      {"relative", passwd_home},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.home ? c.home : "unset");
    base::test::ScopedEnvVar home("HOME", c.home);
    EXPECT_EQ(HomeDir(), c.expected);
  }
}

TEST(RuntimeDirTest, OpenPrivateFileKeepsOnlyOwnRegularFiles) {
  base::test::ScopedTestDir root;
  const std::string dir = root.path();
  const std::string target = dir + "/target";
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
      {"hardlink", O_RDWR, false},
  };
  // This raises the link count of target to 2, so the st_nlink check refuses a file whose type and
  // owner both pass.
  ASSERT_EQ(link(target.c_str(), (dir + "/hardlink").c_str()), 0);
  // One check covers both calls: a failed open hands -1 to close, which then fails too.
  ASSERT_EQ(close(open((dir + "/existing").c_str(), O_CREAT | O_WRONLY, 0600)),
            0);
  ASSERT_EQ(symlink(target.c_str(), (dir + "/symlink").c_str()), 0);
  ASSERT_EQ(mkdir((dir + "/folder").c_str(), 0700), 0);
  // With no writer, a blocking O_RDONLY open of a FIFO would hang; O_NONBLOCK lets it return, and
  // S_ISREG then refuses it.
  ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0600), 0);
  ASSERT_EQ(close(open((dir + "/foreign").c_str(), O_CREAT | O_WRONLY, 0600)),
            0);
  // Root can open this file despite its mode, so there the refusal comes from the owner check.
  ASSERT_EQ(chown((dir + "/foreign").c_str(), geteuid() + 1, getegid()), 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    struct stat st;
    const int fd = OpenPrivateFile(dir + "/" + c.name, c.flags, &st);
    EXPECT_EQ(c.kept, fd >= 0);
    if (fd >= 0) {
      EXPECT_EQ(st.st_mode & 07777, 0600u);
      EXPECT_EQ(fcntl(fd, F_GETFD), FD_CLOEXEC);
      // The flag serves only the open and the checks, so callers must get a blocking descriptor
      // back.
      EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
      close(fd);
    }
  }
  // The symlink and the hard link both lead here, so the text shows that the refused opens changed
  // nothing.
  std::ifstream in(target);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "victim");
}

}  // namespace
}  // namespace runtime_dir
