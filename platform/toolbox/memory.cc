/*
 * Builds pointers and handles on calloc and free. A handle is the address of the first member of a
 * heap block that also holds size and state, so a resize can swap the data while the handle's
 * value stays the same. Allocations go through one helper, which asks the test hook first and
 * records the outcome in a per-thread error. Later calls overwrite that error, so read MemError()
 * right after the call it concerns.
 */
#include "platform/toolbox/memory.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace toolbox {
namespace {

// A handle points at `data`, the first member, so the block is found from it.
struct HandleBlock {
  char* data;
  Size size;
  int8_t state;
};

thread_local OSErr g_mem_error = noErr;
std::function<bool(Size)> g_failure_hook;

HandleBlock* BlockOf(Handle handle) {
  return reinterpret_cast<HandleBlock*>(handle);
}

// Zero-filled memory of at least one byte, or null when memory "ran out".
void* Allocate(Size size) {
  if (size < 0 || (g_failure_hook && g_failure_hook(size))) {
    g_mem_error = memFullErr;
    return nullptr;
  }
  // calloc may return null for zero bytes, which would read as full memory, so an empty request
  // still gets one byte.
  void* memory = std::calloc(1, size > 0 ? size : 1);
  g_mem_error = memory ? noErr : memFullErr;
  return memory;
}

}  // namespace

Ptr NewPtrClear(Size size) {
  return static_cast<Ptr>(Allocate(size));
}

void DisposePtr(Ptr pointer) {
  std::free(pointer);
  g_mem_error = noErr;
}

Handle NewHandleClear(Size size) {
  auto* block = static_cast<HandleBlock*>(Allocate(sizeof(HandleBlock)));
  if (!block) {
    return nullptr;
  }
  block->data = static_cast<char*>(Allocate(size));
  if (!block->data) {
    // The caller gets no handle to dispose, so the block is freed here; memFullErr from the failed
    // data allocation stays set.
    std::free(block);
    return nullptr;
  }
  block->size = size;
  return &block->data;
}

void DisposeHandle(Handle handle) {
  if (handle) {
    std::free(BlockOf(handle)->data);
    std::free(BlockOf(handle));
  }
  g_mem_error = handle ? noErr : nilHandleErr;
}

Size GetHandleSize(Handle handle) {
  g_mem_error = handle ? noErr : nilHandleErr;
  return handle ? BlockOf(handle)->size : 0;
}

void SetHandleSize(Handle handle, Size size) {
  if (!handle) {
    g_mem_error = nilHandleErr;
    return;
  }
  HandleBlock* block = BlockOf(handle);
  // The old data is freed only once its replacement exists. After success, pointers read earlier
  // from *handle dangle, even when the size is unchanged.
  char* data = static_cast<char*>(Allocate(size));
  if (!data) {
    return;
  }
  std::memcpy(data, block->data, std::min(size, block->size));
  std::free(block->data);
  block->data = data;
  block->size = size;
}

void HLock(Handle handle) {
  // A null handle needs no check here: HGetState gives 0 and HSetState leaves nilHandleErr.
  HSetState(handle,
            static_cast<int8_t>(HGetState(handle) | kHandleLockedState));
}

void HUnlock(Handle handle) {
  HSetState(handle,
            static_cast<int8_t>(HGetState(handle) & ~kHandleLockedState));
}

int8_t HGetState(Handle handle) {
  g_mem_error = handle ? noErr : nilHandleErr;
  return handle ? BlockOf(handle)->state : 0;
}

void HSetState(Handle handle, int8_t state) {
  g_mem_error = handle ? noErr : nilHandleErr;
  if (handle) {
    BlockOf(handle)->state = state;
  }
}

OSErr MemError() {
  return g_mem_error;
}

void SetAllocationFailureHookForTesting(std::function<bool(Size)> hook) {
  g_failure_hook = std::move(hook);
}

}  // namespace toolbox
