// The private per-user folder that holds the frame file, sockets and other
// private files. Header-only: the host and the video plug-in each compile it
// (the plug-in links nothing of the core library), so both processes pick the
// same folder from the same rule.
#ifndef PLATFORM_RUNTIME_DIR_RUNTIME_DIR_H_
#define PLATFORM_RUNTIME_DIR_RUNTIME_DIR_H_

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace runtime_dir {

// When set, this folder replaces the rule of Get() (it must still pass the
// checks), so that tests choose where private files go, or that none can.
inline constexpr char kOverrideVariable[] = "LUMORA_RUNTIME_DIR";

// True for an absolute path to a real directory (not a symlink) owned by this
// user with mode 0700.
inline bool IsPrivateDir(const std::string& path) {
  struct stat st;
  return !path.empty() && path[0] == '/' && lstat(path.c_str(), &st) == 0 &&
         S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
         (st.st_mode & 07777) == 0700;
}

inline std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') {
    path.pop_back();
  }
  return path;
}

// The rule with its inputs as arguments: the override when given, else
// xdg_runtime_dir when it is private, else fallback, created 0700 when
// missing. "" when the chosen folder fails the checks.
inline std::string Resolve(const char* override_dir,
                           const char* xdg_runtime_dir,
                           const std::string& fallback) {
  if (override_dir && *override_dir) {
    std::string dir = WithoutTrailingSlashes(override_dir);
    return IsPrivateDir(dir) ? dir : std::string();
  }
  if (xdg_runtime_dir && *xdg_runtime_dir) {
    std::string dir = WithoutTrailingSlashes(xdg_runtime_dir);
    if (IsPrivateDir(dir)) {
      return dir;
    }
  }
  if (mkdir(fallback.c_str(), 0700) != 0 && errno != EEXIST) {
    return std::string();
  }
  return IsPrivateDir(fallback) ? fallback : std::string();
}

// The private folder without a trailing slash, or "" when there is none.
// Files in it are opened with O_NOFOLLOW | O_CLOEXEC and mode 0600.
inline std::string Get() {
  return Resolve(getenv(kOverrideVariable), getenv("XDG_RUNTIME_DIR"),
                 "/tmp/lumora-" + std::to_string(geteuid()));
}

// Opens a file of the private folder with open(2) flags plus O_NOFOLLOW and
// O_CLOEXEC, creating it with mode 0600 when flags hold O_CREAT. Only a
// regular file owned by this user with one link is kept: a planted symlink,
// hard link, device, folder or another user's file gives -1 (errno EPERM
// after a refused open) and nothing behind it is touched. *info receives the
// kept file's status.
inline int OpenPrivateFile(const std::string& path,
                           int flags,
                           struct stat* info) {
  // O_NONBLOCK until the checks pass: opening a planted FIFO must not hang.
  const int fd =
      open(path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
  if (fd < 0) {
    return -1;
  }
  if (fstat(fd, info) != 0 || !S_ISREG(info->st_mode) ||
      info->st_uid != geteuid() || info->st_nlink != 1) {
    close(fd);
    errno = EPERM;
    return -1;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

// Makes the open file |size| bytes long with every byte backed by storage,
// keeping what it holds up to |size|. A sparse file would do until a write
// through its mapping finds the filesystem full and faults (SIGBUS); here the
// shortage is a false result, with errno set, before anything is mapped.
inline bool ReserveFileSize(int fd, off_t current_size, off_t size) {
  if (current_size > size && ftruncate(fd, size) != 0) {
    return false;
  }
  const int error = posix_fallocate(fd, 0, size);
  if (error != 0) {
    errno = error;
    return false;
  }
  return true;
}

}  // namespace runtime_dir

#endif  // PLATFORM_RUNTIME_DIR_RUNTIME_DIR_H_
