/*
 * Wraps POSIX calls that look up folders, create directories, and copy, remove or uniquely name
 * files. The folder lookups build on one another: logs need the user library folder, which may
 * need the home folder, and a failure is passed up before the output is written. The
 * temporary-file functions funnel into one mkostemp call and differ in the folder they pass and in
 * what they hand back.
 */
#include "base/file_util.h"

#include <errno.h>
#include <fcntl.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/runtime_dir/runtime_dir.h"

namespace file_util {

// mkostemp needs the six X's at the very end, so nothing may be added after them.
const char kTempFileName[] = ".com.trevalloc.tmp.XXXXXX";

namespace {

// The variable's value when it is set and not empty.
const char* NonEmptyEnv(const char* name) {
  const char* value = getenv(name);
  return value && *value ? value : nullptr;
}

// A missing user entry makes getpwuid_r return 0 with found null, so both are tested. pw_dir
// points into buffer, hence the copy into *home before returning.
bool HomeFromPasswordDatabase(std::string* home) {
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf returns -1 when it has no limit to report; the buffer is then 16384 bytes.
  std::vector<char> buffer(size > 0 ? size : 16384);
  passwd entry;
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
      !found || !found->pw_dir || !*found->pw_dir) {
    return false;
  }
  *home = found->pw_dir;
  return true;
}

bool WriteAll(int fd, const char* data, size_t length) {
  while (length > 0) {
    // write may take fewer bytes than asked, so the loop goes on from the first unwritten byte.
    ssize_t written = write(fd, data, length);
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      return false;
    }
    data += written;
    length -= written;
  }
  return true;
}

bool CopyData(int from, int to) {
  std::vector<char> buffer(64 * 1024);
  for (;;) {
    ssize_t got = read(from, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got <= 0) {
      // Zero from read means end of file and so success; a negative count is an error.
      return got == 0;
    }
    if (!WriteAll(to, buffer.data(), got)) {
      return false;
    }
  }
}

bool CopyOpenFile(int from, int to) {
  struct stat from_info, to_info;
  if (fstat(from, &from_info) != 0 || fstat(to, &to_info) != 0) {
    return false;
  }
  // Copying a file onto itself would empty it.
  if (from_info.st_dev == to_info.st_dev &&
      from_info.st_ino == to_info.st_ino) {
    errno = EINVAL;
    return false;
  }
  // The times are set last, because writing the data would give the target a new modification
  // time.
  const timespec times[2] = {from_info.st_atim, from_info.st_mtim};
  return ftruncate(to, 0) == 0 && CopyData(from, to) &&
         fchmod(to, from_info.st_mode & 07777) == 0 && futimens(to, times) == 0;
}

}  // namespace

bool GetHomeDir(FilePath* path) {
  std::string home;
  if (const char* env_home = NonEmptyEnv("HOME")) {
    home = env_home;
  } else if (!HomeFromPasswordDatabase(&home)) {
    return false;
  }
  *path = FilePath(home);
  return true;
}

bool GetTempDir(FilePath* path) {
  const char* tmp = NonEmptyEnv("TMPDIR");
  *path = FilePath(tmp ? tmp : "/tmp");
  return true;
}

bool GetShmemTempDir(FilePath* path) {
  const std::string dir = runtime_dir::Get();
  if (dir.empty()) {
    return false;
  }
  *path = FilePath(dir);
  return true;
}

bool GetUserLibraryDir(FilePath* path) {
  const char* data_home = NonEmptyEnv("XDG_DATA_HOME");
  // Relative values are invalid for the XDG variables and are ignored.
  if (data_home && data_home[0] == '/') {
    *path = FilePath(data_home);
    return true;
  }
  FilePath home;
  if (!GetHomeDir(&home)) {
    return false;
  }
  *path = home.Append(".local").Append("share");
  return true;
}

bool GetLibraryDir(FilePath* path) {
  *path = FilePath("/usr/local/share");
  return true;
}

bool GetLogsDir(FilePath* path) {
  FilePath library;
  if (!GetUserLibraryDir(&library)) {
    return false;
  }
  *path = library.Append("Logs");
  return true;
}

bool GetMoviesDir(FilePath* /*path*/) {
  return false;
}

bool GetPicturesDir(FilePath* /*path*/) {
  return false;
}

// The recursion climbs until it meets an existing folder or a path that is its own parent, then
// makes the levels on the way back. For a/b/c with only a present, it creates a/b, then a/b/c.
bool CreateDirectory(const FilePath& path) {
  if (IsDirectory(path)) {
    return true;
  }
  const FilePath parent = path.DirName();
  if (parent != path && !CreateDirectory(parent)) {
    return false;
  }
  // Another process may make it first; what counts is that it is there.
  mkdir(path.value().c_str(), 0777);
  return IsDirectory(path);
}

bool PathExists(const FilePath& path) {
  return access(path.value().c_str(), F_OK) == 0;
}

bool IsDirectory(const FilePath& path) {
  // stat follows symbolic links, so a link to a folder counts as a folder and Delete leaves it
  // alone.
  struct stat info;
  return stat(path.value().c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool CopyFile(const FilePath& from, const FilePath& to) {
  const int from_fd = open(from.value().c_str(), O_RDONLY | O_CLOEXEC);
  if (from_fd < 0) {
    return false;
  }
  // Opened without O_TRUNC, since that would already empty the source if both names led to one
  // file; CopyOpenFile truncates after its check. A new file stays 0600 until its data is
  // complete.
  const int to_fd =
      open(to.value().c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (to_fd < 0) {
    close(from_fd);
    return false;
  }
  bool copied = CopyOpenFile(from_fd, to_fd);
  close(from_fd);
  // close stands first so that the descriptor is released even after a failed copy; a write error
  // reported only at close also fails the copy.
  return close(to_fd) == 0 && copied;
}

FILE* OpenFile(const FilePath& path, const char* mode) {
  return fopen(path.value().c_str(), mode);
}

bool RemoveFile(const FilePath& path) {
  const char* name = path.value().c_str();
  if (access(name, F_OK) != 0) {
    return true;
  }
  if (IsDirectory(path)) {
    return false;
  }
  // The file may vanish between the checks and unlink, which still counts as removed.
  return unlink(name) == 0 || errno == ENOENT || errno == ENOTDIR;
}

bool DeleteDirectory(const FilePath& path, bool /*recursive*/) {
  return !PathExists(path);
}

bool Delete(const FilePath& path, bool recursive) {
  if (!PathExists(path)) {
    return true;
  }
  if (IsDirectory(path)) {
    return DeleteDirectory(path, recursive);
  }
  return RemoveFile(path);
}

int CreateAndOpenFdForTemporaryFile(const FilePath& directory, FilePath* path) {
  std::string name = directory.Append(kTempFileName).value();
  // mkostemp replaces the X's inside name, so *path must be built after the call.
  const int fd = mkostemp(name.data(), O_CLOEXEC);
  *path = FilePath(name);
  return fd;
}

FILE* CreateAndOpenTemporaryFileInDir(const FilePath& directory,
                                      FilePath* path) {
  const int fd = CreateAndOpenFdForTemporaryFile(directory, path);
  if (fd < 0) {
    return nullptr;
  }
  FILE* file = fdopen(fd, "a+");
  if (!file) {
    // close and unlink may overwrite errno, so the fdopen error is kept for the caller.
    const int error = errno;
    close(fd);
    unlink(path->value().c_str());
    errno = error;
  }
  return file;
}

FILE* CreateAndOpenTemporaryFile(FilePath* path) {
  FilePath directory;
  if (!GetTempDir(&directory)) {
    return nullptr;
  }
  return CreateAndOpenTemporaryFileInDir(directory, path);
}

FILE* CreateAndOpenTemporaryShmemFile(FilePath* path) {
  FilePath directory;
  if (!GetShmemTempDir(&directory)) {
    return nullptr;
  }
  return CreateAndOpenTemporaryFileInDir(directory, path);
}

bool CreateTemporaryFileInDir(const FilePath& directory, FilePath* path) {
  const int fd = CreateAndOpenFdForTemporaryFile(directory, path);
  return fd >= 0 && close(fd) == 0;
}

bool CreateTemporaryFile(FilePath* path) {
  FilePath directory;
  return GetTempDir(&directory) && CreateTemporaryFileInDir(directory, path);
}

}  // namespace file_util
