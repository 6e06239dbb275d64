/*
 * Obtains a descriptor by name or from an unlinked temporary file, gives the file its length and
 * maps it on request. Create and Open first close what the object holds, then hand over to
 * CreateOrOpen, which stores the descriptor and inode number only after each step has succeeded.
 * Map works from that descriptor, and Unmap relies on the length Map recorded. A descriptor of -1
 * and a null mapping mean that nothing is held, so Close can run in any state, including from the
 * destructor.
 */
#include "base/shared_memory.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "base/file_path.h"
#include "base/file_util.h"
#include "base/logging.h"
#include "base/platform_thread.h"
#include "components/video/frame_file.h"
#include "platform/runtime_dir/runtime_dir.h"

namespace base {

namespace {

void LogCreationFailure(const FilePath& path) {
  LOG(ERROR) << "Creating shared memory in " << path.value() << " failed";
}

}  // namespace

SharedMemory::SharedMemory() = default;

// The object closes this descriptor later whatever auto_close says. If fstat fails, as it does for
// a descriptor of -1, inode_ stays 0.
SharedMemory::SharedMemory(SharedMemoryHandle handle, bool read_only)
    : mapped_file_(handle.fd), read_only_(read_only) {
  struct stat info;
  if (fstat(handle.fd, &info) == 0) {
    inode_ = static_cast<uint32>(info.st_ino);
  }
}

SharedMemory::~SharedMemory() {
  Close();
}

// static
bool SharedMemory::IsHandleValid(const SharedMemoryHandle& handle) {
  return handle.fd >= 0;
}

// static
SharedMemoryHandle SharedMemory::NULLHandle() {
  return SharedMemoryHandle();
}

// static
void SharedMemory::CloseHandle(const SharedMemoryHandle& handle) {
  if (IsHandleValid(handle)) {
    close(handle.fd);
  }
}

bool SharedMemory::Create(const std::string& name,
                          bool read_only,
                          bool open_existing,
                          uint32 size) {
  read_only_ = read_only;
  // A read-only block is still opened for writing here, so that it can be
  // given its length; only its mapping is read-only.
  int open_flags = kCreate | kReadWrite;
  // This test must come before Close, which resets mapped_file_ to -1 and would make every call
  // look like one on a fresh object.
  if (open_existing && mapped_file_ >= 0) {
    open_flags = read_only ? kReadOnly : kReadWrite;
  }
  Close();
  if (!CreateOrOpen(name, open_flags, size)) {
    return false;
  }
  max_size_ = size;
  return true;
}

bool SharedMemory::Open(const std::string& name, bool read_only) {
  read_only_ = read_only;
  Close();
  return CreateOrOpen(name, read_only ? kReadOnly : kReadWrite, 0);
}

bool SharedMemory::Delete(const std::string& name) {
  FilePath path;
  if (!FilePathForMemoryName(name, &path)) {
    return false;
  }
  if (!file_util::PathExists(path)) {
    return true;
  }
  return file_util::RemoveFile(path);
}

bool SharedMemory::Map(uint32 bytes) {
  if (mapped_file_ < 0) {
    return false;
  }
  // The old mapping has to go before memory_ and max_size_ are overwritten, or its address and
  // length would be lost and it could not be released.
  Unmap();
  void* memory =
      mmap(nullptr, bytes, read_only_ ? PROT_READ : PROT_READ | PROT_WRITE,
           MAP_SHARED, mapped_file_, 0);
  if (memory == MAP_FAILED) {
    return false;
  }
  memory_ = memory;
  max_size_ = bytes;
  return true;
}

bool SharedMemory::Unmap() {
  if (!memory_) {
    return false;
  }
  // munmap needs the length that was mapped, which Map left in max_size_.
  munmap(memory_, max_size_);
  memory_ = nullptr;
  max_size_ = 0;
  return true;
}

void SharedMemory::Close() {
  Unmap();
  if (mapped_file_ >= 0) {
    close(mapped_file_);
    mapped_file_ = -1;
  }
}

SharedMemoryHandle SharedMemory::handle() const {
  return FileDescriptor(mapped_file_, false);
}

void SharedMemory::Lock() {
  LockOrUnlock(F_LOCK);
}

void SharedMemory::Unlock() {
  LockOrUnlock(F_ULOCK);
}

bool SharedMemory::FilePathForMemoryName(const std::string& name,
                                         FilePath* path) {
  FilePath temp_dir;
  if (!file_util::GetShmemTempDir(&temp_dir)) {
    return false;
  }
  *path = temp_dir.Append(component::kShmemNamePrefix + name);
  return true;
}

// Leaves mapped_file_ alone on failure, so after the Close in Create or Open the object stays
// without a descriptor. Both branches fill info, whose st_size is the length the file has before
// any space is reserved.
bool SharedMemory::CreateOrOpen(const std::string& name,
                                int open_flags,
                                uint32 size) {
  FilePath path;
  struct stat info;
  int fd;
  if (name.empty()) {
    fd = CreatePrivateFile(&path);
    if (fd < 0 || fstat(fd, &info) != 0) {
      if (fd >= 0) {
        close(fd);
      }
      return false;
    }
  } else {
    if (!FilePathForMemoryName(name, &path)) {
      return false;
    }
    // kReadOnly is 0 and has no bit to test, so a missing kReadWrite bit means read-only. Create's
    // usual 0x202 becomes O_RDWR | O_CREAT.
    int flags = (open_flags & kReadWrite) ? O_RDWR : O_RDONLY;
    if (open_flags & kCreate) {
      flags |= O_CREAT;
    }
    fd = runtime_dir::OpenPrivateFile(path.value(), flags, &info);
    if (fd < 0) {
      if (open_flags & kCreate) {
        LogCreationFailure(path);
      }
      return false;
    }
  }
  // A file of the right length keeps its contents; a new one reads as zeros.
  if (size != 0 && (open_flags & (kReadWrite | kCreate)) &&
      !runtime_dir::ReserveFileSize(fd, info.st_size, size)) {
    LOG(ERROR) << "Cannot reserve " << size << " bytes of shared memory in "
               << path.value() << ": " << strerror(errno);
    close(fd);
    return false;
  }
  mapped_file_ = fd;
  inode_ = static_cast<uint32>(info.st_ino);
  return true;
}

// The temporary file comes as a stdio stream, but only a descriptor is wanted. Duplicating it lets
// the stream be closed without closing the file, and the duplicate is also marked close-on-exec.
int SharedMemory::CreatePrivateFile(FilePath* path) {
  FILE* file = file_util::CreateAndOpenTemporaryShmemFile(path);
  if (!file) {
    LogCreationFailure(*path);
    return -1;
  }
  unlink(path->value().c_str());
  // The descriptor alone keeps the file from here on.
  const int fd = fcntl(fileno(file), F_DUPFD_CLOEXEC, 0);
  if (fd < 0 && (errno == EMFILE || errno == ENFILE)) {
    LOG(WARNING) << "Shared memory creation failed; out of file descriptors";
  }
  // Runs on both outcomes: it frees the stream and its own descriptor, while fd, if valid, remains
  // open for the caller.
  fclose(file);
  return fd;
}

// An interrupted call is repeated at once, while ENOLCK waits first, since kernel locks become
// free only when some process releases one.
void SharedMemory::LockOrUnlock(int command) {
  while (lockf(mapped_file_, command, 0) != 0) {
    if (errno == EINTR) {
      continue;
    }
    if (errno != ENOLCK) {
      return;
    }
    PlatformThread::Sleep(500);
  }
}

}  // namespace base
