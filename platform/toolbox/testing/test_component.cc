// A component for the manager's tests. Open allocates its storage, then a
// handle, so a test that fails the second allocation sees a failed Open that
// only the manager's Close can clean up.
#include "platform/toolbox/component_dispatch.h"
#include "platform/toolbox/component_manager.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/pascal_string.h"

namespace {

using namespace toolbox;

// Per-instance state, allocated by TestOpen and freed by TestClose.
struct Storage {
  ComponentInstance self;
  int32_t instances_at_open;
  Handle handle;
};

ComponentResult TestVersion() {
  return 0x10002;
}

ComponentResult TestOpen(Storage*, ComponentInstance self) {
  auto* storage = reinterpret_cast<Storage*>(NewPtrClear(sizeof(Storage)));
  if (!storage) {
    return MemError();
  }
  storage->self = self;
  storage->instances_at_open = CountComponentInstances(self);
  // Must come before the handle allocation: if that one fails, Close can still be given this
  // storage and free it.
  SetComponentInstanceStorage(self, storage);
  storage->handle = NewHandleClear(16);
  return storage->handle ? noErr : MemError();
}

ComponentResult TestClose(Storage* storage, ComponentInstance) {
  // Open can fail before it sets any storage, so null is accepted. The handle inside may be null
  // too, which DisposeHandle allows.
  if (storage) {
    DisposeHandle(storage->handle);
    DisposePtr(reinterpret_cast<Ptr>(storage));
  }
  return noErr;
}

// Echoes its arguments so a test sees each arrive with its own type.
ComponentResult TestEcho(Storage* storage,
                         int16_t small,
                         uint32_t code,
                         bool flag,
                         const char* text,
                         int64_t* sum,
                         unsigned char* pascal) {
  *sum = small + static_cast<int64_t>(code) + flag;
  // The caller's buffer must have room for 32 bytes; text past 31 characters is cut.
  CopyCStringToPascal(text, pascal, 32);
  return storage->instances_at_open;
}

// Declared early because kEntries names it, while its body searches kEntries through Find.
ComponentResult TestCanDo(Storage*, int16_t selector);

struct Entry {
  int16_t selector;
  ComponentRoutine routine;
  ProcInfoType proc_info;
};

// Takes the routine and its proc info from the same function, so a table row cannot pair a routine
// with another one's argument types.
#define ENTRY(selector, function)                  \
  {                                                \
    selector, ComponentRoutineOf<&function>::Call, \
        ComponentRoutineOf<&function>::kProcInfo   \
  }

const Entry kEntries[] = {
    ENTRY(kComponentVersionSelect, TestVersion),
    ENTRY(kComponentCanDoSelect, TestCanDo),
    ENTRY(kComponentCloseSelect, TestClose),
    ENTRY(kComponentOpenSelect, TestOpen),
    ENTRY(1, TestEcho),
};

// Null means the selector is not in the table; otherwise the pointer is to a static entry and
// stays valid.
const Entry* Find(int16_t selector) {
  for (const Entry& entry : kEntries) {
    if (entry.selector == selector) {
      return &entry;
    }
  }
  return nullptr;
}

ComponentResult TestCanDo(Storage*, int16_t selector) {
  // Answers 1 or 0 from the table that dispatch uses, so a new ENTRY row updates both together.
  return Find(selector) != nullptr;
}

const char* const kStrings[] = {"Test Device", "Test Picture"};

}  // namespace

extern "C" ComponentResult TestComponentDispatch(ComponentParameters* params,
                                                 void* storage) {
  // The selector picks the row, and the row's proc info goes along with the routine so that the
  // arguments in params can be unpacked to match its signature.
  const Entry* entry = Find(params->what);
  if (!entry) {
    return badComponentSelector;
  }
  return CallComponentFunctionWithStorageProcInfo(
      storage, params, entry->routine, entry->proc_info);
}

// The dispatcher is given by name, not by address, and extern "C" keeps that name unmangled. It
// also gives this const object external linkage, which a plain const at namespace scope would
// lack.
extern "C" const ComponentResource ComponentResources = {
    {FourCC("test"), FourCC("one "), FourCC("Lumo"), 0, 0},
    "TestComponentDispatch",
    128,
    kStrings,
    2,
};
