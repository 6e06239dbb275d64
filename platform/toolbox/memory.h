// The memory manager: zero-filled pointers and resizable, lockable handles,
// with the last error kept per thread for MemError(). Tests can make chosen
// allocations fail.
#ifndef PLATFORM_TOOLBOX_MEMORY_H_
#define PLATFORM_TOOLBOX_MEMORY_H_

#include <functional>

#include "platform/toolbox/types.h"

namespace toolbox {

// Null on failure (MemError() memFullErr).
Ptr NewPtrClear(Size size);
void DisposePtr(Ptr pointer);

// Null on failure (MemError() memFullErr).
Handle NewHandleClear(Size size);
void DisposeHandle(Handle handle);
// 0 for a null handle (MemError() nilHandleErr).
Size GetHandleSize(Handle handle);
// Keeps the contents up to the smaller size; new bytes read as zeros. On
// failure the handle is unchanged and MemError() says why.
void SetHandleSize(Handle handle, Size size);

// Handle state: bit 7 (0x80) is set while the handle is locked.
inline constexpr int8_t kHandleLockedState = static_cast<int8_t>(0x80);
void HLock(Handle handle);
void HUnlock(Handle handle);
int8_t HGetState(Handle handle);
void HSetState(Handle handle, int8_t state);

// Result of the calling thread's last memory manager call.
OSErr MemError();

// While set, every allocation (of a pointer, a handle, or a handle's new
// size) first asks the hook; true makes it fail as if memory ran out. Null
// clears it.
void SetAllocationFailureHookForTesting(std::function<bool(Size)> hook);

}  // namespace toolbox

#endif  // PLATFORM_TOOLBOX_MEMORY_H_
