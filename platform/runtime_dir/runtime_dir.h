// The private per-user folder that holds the frame file, sockets and other
// private files, and the rules every private file follows wherever it lives
// (settings and the device UID too). Header-only: the host and the video
// plug-in each compile it (the plug-in links nothing of the core library), so
// both processes pick the same folder from the same rule.
#ifndef PLATFORM_RUNTIME_DIR_RUNTIME_DIR_H_
#define PLATFORM_RUNTIME_DIR_RUNTIME_DIR_H_

#include <fcntl.h>
#include <pwd.h>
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

// Makes |dir|'s missing parents (mode 0755) and |dir| itself (mode 0700);
// true when |dir| then is private in the sense of IsPrivateDir. An existing
// folder is taken as it is, never re-owned or re-moded.
inline bool MakePrivateDir(const std::string& dir) {
  for (size_t slash = dir.find('/', 1); slash != std::string::npos;
       slash = dir.find('/', slash + 1)) {
    mkdir(dir.substr(0, slash).c_str(), 0755);
  }
  mkdir(dir.c_str(), 0700);
  return IsPrivateDir(dir);
}

// The user's home folder: $HOME when it is an absolute path, else the one the
// password database gives; "" when there is none. Never a shared folder.
inline std::string HomeDir() {
  const char* home = getenv("HOME");
  if (home && home[0] == '/') {
    return home;
  }
  struct passwd entry;
  struct passwd* found = nullptr;
  char buffer[4096];
  if (getpwuid_r(geteuid(), &entry, buffer, sizeof(buffer), &found) == 0 &&
      found && found->pw_dir && found->pw_dir[0] == '/') {
    return found->pw_dir;
  }
  return std::string();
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

enum class ReadResult {
  kRead,
  kMissing,
  // A link, FIFO, device, folder or another user's file: left untouched.
  kRefused,
  // The user's own regular file, but longer than the caller allows.
  kTooLarge,
};

// Reads a whole private file opened as OpenPrivateFile opens it, never more
// than |max_bytes|: a planted FIFO or device can neither hang nor flood the
// reader.
inline ReadResult ReadPrivateFile(const std::string& path,
                                  size_t max_bytes,
                                  std::string* contents) {
  struct stat info;
  const int fd = OpenPrivateFile(path, O_RDONLY, &info);
  if (fd < 0) {
    return errno == ENOENT ? ReadResult::kMissing : ReadResult::kRefused;
  }
  contents->clear();
  ReadResult result = ReadResult::kRead;
  char chunk[4096];
  for (;;) {
    const ssize_t n = read(fd, chunk, sizeof(chunk));
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0) {
      result = ReadResult::kRefused;
      break;
    }
    if (n == 0) {
      break;
    }
    if (contents->size() + static_cast<size_t>(n) > max_bytes) {
      result = ReadResult::kTooLarge;
      break;
    }
    contents->append(chunk, static_cast<size_t>(n));
  }
  close(fd);
  if (result != ReadResult::kRead) {
    contents->clear();
  }
  return result;
}

// Replaces |path| with a file holding |text|, mode 0600: written to
// <path>.tmp (a name planted there is removed, never followed or waited on),
// synced, then renamed over |path|, so a crash leaves the old file or the new
// one. False, with nothing left behind, when any step fails.
inline bool WritePrivateFileAtomically(const std::string& path,
                                       const std::string& text) {
  const std::string temp = path + ".tmp";
  unlink(temp.c_str());
  const int fd = open(
      temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    return false;
  }
  size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = write(fd, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      break;
    }
    written += static_cast<size_t>(n);
  }
  const bool synced = written == text.size() && fsync(fd) == 0;
  if (close(fd) != 0 || !synced || rename(temp.c_str(), path.c_str()) != 0) {
    const int error = errno;
    unlink(temp.c_str());
    errno = error;
    return false;
  }
  return true;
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
