// The plug-in's own shared-memory block: a file in the private runtime folder
// named "com.trevalloc.shmem." + the block's name, mapped shared. It follows
// the host's naming rule so that both processes open one file. Used on the
// capture application's thread that owns the plug-in instance.
#ifndef KESTOVAVDIG_SOURCES_SHAREDMEMORY_H_
#define KESTOVAVDIG_SOURCES_SHAREDMEMORY_H_

#include <cstdint>
#include <string>

// The private runtime folder, "" when there is none.
std::string GetTempDir();
bool DeleteFile(const std::string& path);
bool PathExists(const std::string& path);

class SharedMemory {
 public:
  // Open flags: read-only, read-write, and read-write with creation.
  static constexpr int kReadOnly = 0;
  static constexpr int kReadWrite = 2;
  static constexpr int kCreate = 0x200;

  SharedMemory();
  ~SharedMemory();
  SharedMemory(const SharedMemory&) = delete;
  SharedMemory& operator=(const SharedMemory&) = delete;

  // Opens the block, creating it unless open_existing is set while a
  // descriptor is held, and sets its length to size.
  bool Create(const std::string& name,
              bool read_only,
              bool open_existing,
              uint32_t size);
  // Opens an existing block without resizing it.
  bool Open(const std::string& name, bool read_only);
  // True when the block's file is absent or was removed.
  bool Delete(const std::string& name);
  bool CreateOrOpen(const std::string& name, int flags, uint32_t size);

  bool Map(uint32_t length);
  bool Unmap();
  void Close();
  // Nothing shares the block under a lock.
  void Lock() {}
  void Unlock() {}

  bool FilePathForMemoryName(const std::string& name, std::string* path);

  void* memory() const { return memory_; }
  uint32_t size() const { return size_; }
  uint32_t inode() const { return inode_; }

 private:
  int descriptor_ = -1;
  uint32_t inode_ = 0;
  void* memory_ = nullptr;
  bool read_only_ = false;
  uint32_t size_ = 0;
};

#endif  // KESTOVAVDIG_SOURCES_SHAREDMEMORY_H_
