/*
 * Backs a block of shared memory with a file, maps it and releases it. Create() and Open() both go
 * through CreateOrOpen(), which turns the name into a path, opens it and, when given a nonzero
 * size and a writable mode, reserves that length. Neither maps anything, so Map() must follow
 * before memory() gives a usable pointer. The object holds one descriptor and one mapping; opening
 * again closes what it held, and the destructor releases both.
 */
#include "KestovaVDig/Sources/SharedMemory.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "KestovaVDig/Sources/logging.h"
#include "components/video/frame_file.h"
#include "platform/runtime_dir/runtime_dir.h"

namespace {

// The open(2) flags of a block's flags; -1 for flags that have no mode.
int OpenFlags(int flags) {
  // Whole values are matched, not single bits: kCreate | kReadWrite is 0x202 and has a case of its
  // own.
  switch (flags) {
    case SharedMemory::kReadOnly:
      return O_RDONLY;
    case SharedMemory::kReadWrite:
      return O_RDWR;
    case SharedMemory::kCreate | SharedMemory::kReadWrite:
      return O_RDWR | O_CREAT;
    default:
      return -1;
  }
}

}  // namespace

std::string GetTempDir() {
  return runtime_dir::Get();
}

bool DeleteFile(const std::string& path) {
  return unlink(path.c_str()) == 0;
}

bool PathExists(const std::string& path) {
  return access(path.c_str(), F_OK) == 0;
}

SharedMemory::SharedMemory() = default;

SharedMemory::~SharedMemory() {
  Close();
}

bool SharedMemory::Create(const std::string& name,
                          bool read_only,
                          bool open_existing,
                          uint32_t size) {
  read_only_ = read_only;
  int flags = read_only ? kReadOnly : kReadWrite;
  if (!open_existing || descriptor_ < 0) {
    flags |= kCreate;
  }
  if (!CreateOrOpen(name, flags, size)) {
    LogError("%s:%d fail", __func__, __LINE__);
    return false;
  }
  size_ = size;
  return true;
}

bool SharedMemory::Open(const std::string& name, bool read_only) {
  read_only_ = read_only;
  return CreateOrOpen(name, read_only ? kReadOnly : kReadWrite, 0);
}

// An absent file counts as success, so a repeated call still returns true. Unlinking removes the
// name; mappings already made stay valid until they are unmapped.
bool SharedMemory::Delete(const std::string& name) {
  std::string path;
  if (!FilePathForMemoryName(name, &path)) {
    return false;
  }
  return !PathExists(path) || DeleteFile(path);
}

bool SharedMemory::CreateOrOpen(const std::string& name,
                                int flags,
                                uint32_t size) {
  // Close() also unmaps, so a pointer taken earlier from memory() is dead after a second open.
  if (descriptor_ >= 0) {
    LogError("%s:%d fail", __func__, __LINE__);
    Close();
  }
  std::string path;
  if (!FilePathForMemoryName(name, &path)) {
    LogError("%s:%d fail", __func__, __LINE__);
    return false;
  }
  int open_flags = OpenFlags(flags);
  // Only a regular file of this user's is used: another user's file, or a
  // device, is never resized or written.
  struct stat st;
  int descriptor =
      open_flags < 0 ? -1 : runtime_dir::OpenPrivateFile(path, open_flags, &st);
  if (descriptor < 0) {
    LogError("%s:%d fail", __func__, __LINE__);
    if (flags & kCreate) {
      LogError("%s:%d Creating shared memory in %s failed", __func__, __LINE__,
               path.c_str());
    }
    return false;
  }
  // Open() passes size 0 and so keeps the file's length.
  if (size != 0 && (flags & (kReadWrite | kCreate)) &&
      !runtime_dir::ReserveFileSize(descriptor, st.st_size, size)) {
    LogError("Cannot reserve %u bytes of shared memory in %s: %s", size,
             path.c_str(), strerror(errno));
    // descriptor_ is not set yet, so Close() would not release this descriptor.
    close(descriptor);
    return false;
  }
  descriptor_ = descriptor;
  inode_ = static_cast<uint32_t>(st.st_ino);
  return true;
}

bool SharedMemory::Map(uint32_t length) {
  if (descriptor_ < 0) {
    LogError("%s:%d fail", __func__, __LINE__);
    return false;
  }
  int protection = read_only_ ? PROT_READ : PROT_READ | PROT_WRITE;
  // MAP_SHARED makes writes visible to the other process that maps the file. A length of 0 makes
  // mmap fail.
  void* memory = mmap(nullptr, length, protection, MAP_SHARED, descriptor_, 0);
  if (memory == MAP_FAILED) {
    LogError("Call to mmap failed, errno=%d", errno);
    memory_ = nullptr;
    size_ = 0;
    return false;
  }
  LogInfo("%s:%d memory %p", __func__, __LINE__, memory);
  memory_ = memory;
  size_ = length;
  return true;
}

bool SharedMemory::Unmap() {
  if (!memory_) {
    return false;
  }
  // size_ must still be the length given to mmap, which is why Map() stores it and it is cleared
  // only afterwards.
  munmap(memory_, size_);
  memory_ = nullptr;
  size_ = 0;
  return true;
}

// May be called repeatedly: the null memory_ and the -1 descriptor_ turn a second call into a
// no-op.
void SharedMemory::Close() {
  Unmap();
  if (descriptor_ >= 0) {
    close(descriptor_);
    descriptor_ = -1;
  }
}

// Leaves *path untouched on failure and sets errno, as a failed system call would.
bool SharedMemory::FilePathForMemoryName(const std::string& name,
                                         std::string* path) {
  std::string folder = GetTempDir();
  if (folder.empty()) {
    errno = ENOENT;
    return false;
  }
  *path = folder + "/" + component::kShmemNamePrefix + name;
  return true;
}
