// base::SharedMemory: a block of memory that other processes can map too. A
// named block is the file "com.trevalloc.shmem." + name in the private
// runtime folder, its space reserved before it is mapped shared (a full
// filesystem is a failed Create, never a fault later), so every process
// that opens the name sees the same bytes; whoever opens it first creates
// it, and nobody removes it in normal operation. A block with an empty name
// is a private file whose name is removed at once. The host's frame file is
// such a block. One object belongs to one thread; between processes nothing
// is synchronised except through Lock and Unlock.
#ifndef BASE_SHARED_MEMORY_H_
#define BASE_SHARED_MEMORY_H_

#include <string>

#include "base/basictypes.h"

class FilePath;

namespace base {

// The handle form of a block: a descriptor and whether its receiver should
// close it.
struct FileDescriptor {
  FileDescriptor() : fd(-1), auto_close(false) {}
  FileDescriptor(int ifd, bool iauto_close)
      : fd(ifd), auto_close(iauto_close) {}

  int fd;
  bool auto_close;
};

typedef FileDescriptor SharedMemoryHandle;

class SharedMemory {
 public:
  SharedMemory();
  // Adopts the handle's descriptor.
  SharedMemory(SharedMemoryHandle handle, bool read_only);
  ~SharedMemory();

  SharedMemory(const SharedMemory&) = delete;
  SharedMemory& operator=(const SharedMemory&) = delete;

  static bool IsHandleValid(const SharedMemoryHandle& handle);
  static SharedMemoryHandle NULLHandle();
  static void CloseHandle(const SharedMemoryHandle& handle);

  // Closes what the object holds, then opens or creates the block and sets
  // its length to size (unless size is 0). Only when open_existing is set
  // and the object held a descriptor is the file opened without creating it.
  // A read-only block is mapped read-only.
  bool Create(const std::string& name,
              bool read_only,
              bool open_existing,
              uint32 size);
  // Closes what the object holds, then opens the existing block as it is.
  bool Open(const std::string& name, bool read_only);
  // Removes the named block's file; true when it is gone or was never there.
  bool Delete(const std::string& name);

  // Maps the first bytes of the block; false without a descriptor or when
  // mapping fails, leaving the object open and unmapped.
  bool Map(uint32 bytes);
  // False when nothing was mapped.
  bool Unmap();
  // Unmaps and closes the descriptor; the file stays.
  void Close();

  // Null when not mapped.
  void* memory() const { return memory_; }
  // The descriptor, for the receiver not to close.
  SharedMemoryHandle handle() const;
  // The file's inode number, 0 before a descriptor was obtained.
  uint32 id() const { return inode_; }

  // The advisory whole-file lock between processes (lockf, from the current
  // offset to the end). Retried while a signal interrupts it, and every
  // 500 ms while the kernel has no lock free; any other failure gives up.
  void Lock();
  void Unlock();

  // The named block's file; false when there is no private folder.
  bool FilePathForMemoryName(const std::string& name, FilePath* path);

 private:
  enum OpenFlags { kReadOnly = 0, kReadWrite = 2, kCreate = 0x200 };

  bool CreateOrOpen(const std::string& name, int open_flags, uint32 size);
  // The descriptor of a new private file whose name is already removed; -1
  // on failure. *path receives the name it had.
  int CreatePrivateFile(FilePath* path);
  void LockOrUnlock(int command);

  int mapped_file_ = -1;
  uint32 inode_ = 0;
  void* memory_ = nullptr;
  bool read_only_ = false;
  uint32 max_size_ = 0;
};

}  // namespace base

#endif  // BASE_SHARED_MEMORY_H_
