/*
 * Runs the file_util functions against the real file system, mostly inside a temporary folder that
 * each test makes for itself. Scoped environment variables steer the folder lookups, and small
 * helpers read, write and stat files without going through file_util, so a fault there cannot hide
 * itself. The shared-memory tests are the exception: they use the runtime folder that runtime_dir
 * reports.
 */
#include "base/file_util.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

#include "base/string_util.h"
#include "base/test/scoped_env_var.h"
#include "base/test/scoped_test_dir.h"
#include "platform/runtime_dir/runtime_dir.h"

namespace {

using base::test::ScopedEnvVar;

// A file that cannot be opened reads as an empty string, so a comparison with expected text fails
// instead of crashing.
std::string ReadAll(const FilePath& path) {
  std::ifstream in(path.value(), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The unnamed stream is destroyed at the end of the statement, which flushes and closes the file
// before the caller goes on. Old content is replaced.
void WriteFile(const FilePath& path, const std::string& data) {
  std::ofstream(path.value(), std::ios::binary) << data;
}

mode_t ModeOf(const FilePath& path) {
  struct stat info;
  EXPECT_EQ(0, stat(path.value().c_str(), &info)) << path.value();
  // The mask drops the file-type bits, leaving a value that compares directly with modes such as
  // 0640.
  return info.st_mode & 07777;
}

TEST(FileUtilTest, StandardFoldersFollowTheEnvironment) {
  // Null and empty values must both give the default. In the second row HOME is "/h/": GetHomeDir
  // returns it unchanged, yet the library path has a single slash after "/h".
  const struct {
    const char* home;
    const char* data_home;
    const char* tmpdir;
    const char* library;
    const char* temp;
  } cases[] = {
      {"/h", nullptr, nullptr, "/h/.local/share", "/tmp"},
      {"/h/", "", "", "/h/.local/share", "/tmp"},
      {"/h", "/d", "/t", "/d", "/t"},
      // A relative XDG folder is invalid and ignored.
      {"/h", "d", "/t/", "/h/.local/share", "/t/"},
  };
  for (const auto& c : cases) {
    // Declared inside the loop so that each row's settings end with its iteration.
    ScopedEnvVar home("HOME", c.home);
    ScopedEnvVar data_home("XDG_DATA_HOME", c.data_home);
    ScopedEnvVar tmpdir("TMPDIR", c.tmpdir);
    FilePath path;
    ASSERT_TRUE(file_util::GetHomeDir(&path));
    EXPECT_EQ(c.home, path.value());
    ASSERT_TRUE(file_util::GetUserLibraryDir(&path));
    EXPECT_EQ(c.library, path.value());
    ASSERT_TRUE(file_util::GetLogsDir(&path));
    EXPECT_EQ(std::string(c.library) + "/Logs", path.value());
    ASSERT_TRUE(file_util::GetTempDir(&path));
    EXPECT_EQ(c.temp, path.value());
  }
}

TEST(FileUtilTest, HomeFallsBackToThePasswordDatabase) {
  // GetHomeDir uses getpwuid_r with a buffer of its own, so the static entry returned here stays
  // intact for the comparisons below.
  const passwd* entry = getpwuid(getuid());
  ASSERT_NE(nullptr, entry);
  ScopedEnvVar home("HOME", nullptr);
  // Cleared too, as an absolute value would take precedence and the log folder would no longer
  // depend on the home folder.
  ScopedEnvVar data_home("XDG_DATA_HOME", nullptr);
  FilePath path;
  ASSERT_TRUE(file_util::GetHomeDir(&path));
  EXPECT_EQ(entry->pw_dir, path.value());
  ASSERT_TRUE(file_util::GetLogsDir(&path));
  EXPECT_EQ(std::string(entry->pw_dir) + "/.local/share/Logs", path.value());
}

TEST(FileUtilTest, FoldersThatAreMissingLeaveTheOutputAlone) {
  // A marker that no lookup would produce; finding it at the end proves that none of the failed
  // calls wrote to the output.
  FilePath path("untouched");
  EXPECT_FALSE(file_util::GetMoviesDir(&path));
  EXPECT_FALSE(file_util::GetPicturesDir(&path));
  base::test::ScopedTestDir dir;
  ASSERT_FALSE(dir.path().empty());
  // A folder others may write into is not private.
  ASSERT_EQ(0, chmod(dir.path().c_str(), 0755));
  ScopedEnvVar runtime(runtime_dir::kOverrideVariable, dir.path().c_str());
  EXPECT_FALSE(file_util::GetShmemTempDir(&path));
  EXPECT_EQ("untouched", path.value());
}

TEST(FileUtilTest, ShmemFolderIsThePrivateRuntimeFolder) {
  FilePath path;
  ASSERT_TRUE(file_util::GetShmemTempDir(&path));
  EXPECT_EQ(runtime_dir::Get(), path.value());
  EXPECT_FALSE(path.value().empty());
}

// Crosses four kinds of path with three calls: RemoveFile, Delete and recursive Delete. Missing
// paths and files must end up gone with a true result, while folders must survive with a false
// one, even when recursion is asked for.
TEST(FileUtilTest, RemovesFilesButNeverFolders) {
  base::test::ScopedTestDir dir;
  ASSERT_FALSE(dir.path().empty());
  const FilePath root(dir.path());
  enum Kind { kMissing, kFile, kFolder, kFullFolder };
  const struct {
    Kind kind;
    bool removed;
  } cases[] = {
      {kMissing, true},
      {kFile, true},
      {kFolder, false},
      {kFullFolder, false},
  };
  int n = 0;
  for (const auto& c : cases) {
    for (int function = 0; function < 3; ++function) {
      // The running number gives each of the 12 combinations a fresh path, entry0 to entry11, so
      // no call sees what an earlier one left.
      const FilePath path = root.Append("entry" + std::to_string(n++));
      switch (c.kind) {
        case kMissing:
          break;
        case kFile:
          WriteFile(path, "x");
          break;
        case kFullFolder:
          // Creating the inner folder also creates path itself as a missing parent.
          ASSERT_TRUE(file_util::CreateDirectory(path.Append("inner")));
          break;
        case kFolder:
          ASSERT_TRUE(file_util::CreateDirectory(path));
          break;
      }
      const bool is_folder = c.kind == kFolder || c.kind == kFullFolder;
      const bool result = function == 0   ? file_util::RemoveFile(path)
                          : function == 1 ? file_util::Delete(path, false)
                                          : file_util::Delete(path, true);
      EXPECT_EQ(c.removed, result) << c.kind << " " << function;
      EXPECT_EQ(is_folder, file_util::IsDirectory(path)) << c.kind;
      EXPECT_EQ(is_folder, file_util::PathExists(path)) << c.kind;
    }
  }
  const FilePath folder = root.Append("folder");
  ASSERT_TRUE(file_util::CreateDirectory(folder));
  EXPECT_FALSE(file_util::DeleteDirectory(folder, true));
  EXPECT_TRUE(file_util::IsDirectory(folder));
  EXPECT_TRUE(file_util::DeleteDirectory(root.Append("missing"), true));
}

TEST(FileUtilTest, CreateDirectoryMakesEveryMissingLevel) {
  base::test::ScopedTestDir dir;
  ASSERT_FALSE(dir.path().empty());
  const FilePath root(dir.path());
  const FilePath deep = root.Append("a/b/c");
  EXPECT_TRUE(file_util::CreateDirectory(deep));
  EXPECT_TRUE(file_util::IsDirectory(deep));
  // Repeating the call on an existing folder succeeds.
  EXPECT_TRUE(file_util::CreateDirectory(deep));

  const FilePath file = root.Append("file");
  WriteFile(file, "x");
  // Something exists at this path but it is not a folder, so the result is false. The next call
  // fails one level up, when its parent turns out to be the same file.
  EXPECT_FALSE(file_util::CreateDirectory(file));
  EXPECT_FALSE(file_util::CreateDirectory(file.Append("below")));
  EXPECT_FALSE(file_util::IsDirectory(file));
}

TEST(FileUtilTest, CopyKeepsDataModeAndTimes) {
  base::test::ScopedTestDir dir;
  ASSERT_FALSE(dir.path().empty());
  const FilePath root(dir.path());
  const FilePath from = root.Append("from");
  // Larger than the 64 KiB copy buffer, so the copy loop must run several times: three full
  // buffers make 196608 bytes and leave 3392.
  const std::string data(200000, 'd');
  WriteFile(from, data);
  ASSERT_EQ(0, chmod(from.value().c_str(), 0640));
  // Access time first, then modification time. The 500 nanoseconds would be lost by a copy that
  // kept whole seconds only.
  const timespec times[2] = {{1000, 0}, {2000, 500}};
  ASSERT_EQ(0, utimensat(AT_FDCWD, from.value().c_str(), times, 0));

  const FilePath to = root.Append("to");
  // The old target is 100000 bytes longer than the source, so without truncation a tail of 'o'
  // would remain and the comparison would fail.
  WriteFile(to, std::string(300000, 'o'));
  ASSERT_TRUE(file_util::CopyFile(from, to));
  EXPECT_EQ(data, ReadAll(to));
  EXPECT_EQ(0640u, ModeOf(to));
  struct stat info;
  ASSERT_EQ(0, stat(to.value().c_str(), &info));
  EXPECT_EQ(2000, info.st_mtim.tv_sec);
  EXPECT_EQ(500, info.st_mtim.tv_nsec);

  EXPECT_FALSE(file_util::CopyFile(root.Append("missing"), to));
  EXPECT_FALSE(file_util::CopyFile(from, root.Append("no/such/folder")));
  // Copying a file onto itself fails and leaves it whole.
  EXPECT_FALSE(file_util::CopyFile(from, root.Append(".").Append("from")));
  // The "." in the second path makes the two names differ as text, so the device and inode numbers
  // have to reveal that they are one file.
  EXPECT_EQ(data, ReadAll(from));
}

TEST(FileUtilTest, OpenFileOpensWithTheMode) {
  base::test::ScopedTestDir dir;
  ASSERT_FALSE(dir.path().empty());
  const FilePath path = FilePath(dir.path()).Append("f");
  // Mode "r" does not create the file, so opening it fails until the "w" call below has made it.
  EXPECT_EQ(nullptr, file_util::OpenFile(path, "r"));
  FILE* file = file_util::OpenFile(path, "w");
  ASSERT_NE(nullptr, file);
  fputs("text", file);
  // Closing flushes the buffered text, which ReadAll could otherwise miss.
  fclose(file);
  EXPECT_EQ("text", ReadAll(path));
}

TEST(FileUtilTest, TemporaryFilesArePrivateAndDistinct) {
  base::test::ScopedTestDir dir;
  ASSERT_FALSE(dir.path().empty());
  // Sends the functions that take no folder argument into the test folder, so one prefix fits the
  // names of all four files.
  ScopedEnvVar tmpdir("TMPDIR", dir.path().c_str());
  const std::string prefix = dir.path() + "/.com.trevalloc.tmp.";

  FilePath first, second, third, fourth;
  FILE* file1 = file_util::CreateAndOpenTemporaryFile(&first);
  FILE* file2 = file_util::CreateAndOpenTemporaryFile(&second);
  ASSERT_NE(nullptr, file1);
  ASSERT_NE(nullptr, file2);
  ASSERT_TRUE(file_util::CreateTemporaryFile(&third));
  const int fd =
      file_util::CreateAndOpenFdForTemporaryFile(FilePath(dir.path()), &fourth);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(FD_CLOEXEC, fcntl(fd, F_GETFD) & FD_CLOEXEC);
  close(fd);

  for (const FilePath* path : {&first, &second, &third, &fourth}) {
    EXPECT_TRUE(StartsWithASCII(path->value(), prefix, true)) << path->value();
    // The six characters are the unique suffix that took the place of the X's.
    EXPECT_EQ(prefix.size() + 6, path->value().size()) << path->value();
    EXPECT_EQ(0600u, ModeOf(*path)) << path->value();
  }
  EXPECT_NE(first, second);
  EXPECT_NE(second, third);
  EXPECT_NE(third, fourth);

  // The stream is opened for appending and reading.
  fputs("abc", file1);
  // C requires a repositioning call between writing and reading on the same stream; it also moves
  // back to the start of the text.
  rewind(file1);
  // The fourth byte stays zero and ends the string after three characters are read.
  char read_back[4] = {};
  EXPECT_EQ(3u, fread(read_back, 1, 3, file1));
  EXPECT_STREQ("abc", read_back);
  fclose(file1);
  fclose(file2);
}

// The temporary-file functions do not create the folder they are given, so the failure of mkostemp
// must surface as null, false or -1.
TEST(FileUtilTest, TemporaryFileInAMissingFolderFails) {
  base::test::ScopedTestDir dir;
  ASSERT_FALSE(dir.path().empty());
  const FilePath missing = FilePath(dir.path()).Append("missing");
  FilePath path;
  EXPECT_EQ(nullptr,
            file_util::CreateAndOpenTemporaryFileInDir(missing, &path));
  EXPECT_FALSE(file_util::CreateTemporaryFileInDir(missing, &path));
  EXPECT_EQ(-1, file_util::CreateAndOpenFdForTemporaryFile(missing, &path));
}

TEST(FileUtilTest, ShmemTemporaryFilesLiveInThePrivateFolder) {
  FilePath path;
  FILE* file = file_util::CreateAndOpenTemporaryShmemFile(&path);
  ASSERT_NE(nullptr, file);
  EXPECT_EQ(runtime_dir::Get(), path.DirName().value());
  EXPECT_EQ(0600u, ModeOf(path));
  fclose(file);
  // This file lies outside any scoped test folder, so the test has to remove it.
  EXPECT_TRUE(file_util::RemoveFile(path));
}

}  // namespace
