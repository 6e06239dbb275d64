/*
 * Keeps a process-wide list of component records and hands out raw pointers to them as Component
 * handles. Opening counts an instance on its record and sends Open, later requests reach the
 * record's entry point together with the instance's storage pointer, and closing sends Close
 * before the count drops. A record leaves the list only at a count of zero, so an open instance
 * can rely on its component pointer. The mutex covers the list and the counts; it is released
 * before a component's code runs and before a library is unloaded.
 */
#include "platform/toolbox/component_manager.h"

#include <dlfcn.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/toolbox/component_dispatch.h"
#include "platform/toolbox/pascal_string.h"

namespace toolbox {

struct ComponentRecord {
  // Borrowed, not owned. For a library component it points into the loaded image and dangles once
  // the library is closed.
  const ComponentResource* resource;
  ComponentEntryPoint entry;
  void* library;  // dlopen handle, null for an in-process component
  // Guarded by g_mutex. Raised before Open is sent and lowered after Close returns, so a component
  // sees itself counted during both.
  int32_t instance_count = 0;
};

struct ComponentInstanceRecord {
  Component component;
  // Belongs to the component: the manager passes it along with each request but does not free it.
  void* storage = nullptr;
};

namespace {

constexpr ComponentResult kBadComponentInstance =
    static_cast<ComponentResult>(0x80008001);

std::mutex g_mutex;

// Registration order, which FindNextComponent follows. Guarded by g_mutex.
std::vector<std::unique_ptr<ComponentRecord>>& Registry() {
  // Allocated on first use and never freed, so the list stays usable while other static objects
  // are destroyed at exit.
  static auto* registry = new std::vector<std::unique_ptr<ComponentRecord>>;
  return *registry;
}

bool Matches(const ComponentDescription& have,
             const ComponentDescription& looking) {
  // The mask comes from `looking`; the mask in `have` is ignored. Flags 0x4 under mask 0x4 demand
  // that bit, while mask 0 compares 0 with 0 and accepts any flags.
  return (!looking.componentType ||
          looking.componentType == have.componentType) &&
         (!looking.componentSubType ||
          looking.componentSubType == have.componentSubType) &&
         (!looking.componentManufacturer ||
          looking.componentManufacturer == have.componentManufacturer) &&
         (have.componentFlags & looking.componentFlagsMask) ==
             (looking.componentFlags & looking.componentFlagsMask);
}

Component Add(const ComponentResource* resource,
              ComponentEntryPoint entry,
              void* library) {
  std::lock_guard<std::mutex> lock(g_mutex);
  // Each record has its own heap allocation, so its address, which is the handle, survives growth
  // of the vector and removal of its neighbours.
  Registry().push_back(std::unique_ptr<ComponentRecord>(
      new ComponentRecord{resource, entry, library}));
  return Registry().back().get();
}

void DestroyInstance(ComponentInstance instance) {
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    // Must precede the delete, which takes the component pointer with it. After the unlock another
    // thread may unregister the component, so it is not touched again.
    --instance->component->instance_count;
  }
  delete instance;
}

}  // namespace

Component RegisterComponentLibrary(const std::string& path,
                                   std::string* error) {
  // RTLD_NOW makes an unresolved function fail here instead of at a later request. RTLD_LOCAL
  // keeps the libraries' equally named resource symbols from mixing.
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    *error = dlerror();
    return nullptr;
  }
  auto* resource = static_cast<const ComponentResource*>(
      dlsym(library, kComponentResourceSymbol));
  void* entry = resource && resource->entry_point
                    ? dlsym(library, resource->entry_point)
                    : nullptr;
  if (!entry) {
    *error = path + ": no component resource or entry point";
    dlclose(library);
    return nullptr;
  }
  return Add(resource, reinterpret_cast<ComponentEntryPoint>(entry), library);
}

Component RegisterComponent(const ComponentResource* resource,
                            ComponentEntryPoint entry) {
  return Add(resource, entry, nullptr);
}

OSErr UnregisterComponent(Component component) {
  std::unique_ptr<ComponentRecord> record;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto& registry = Registry();
    // Compares addresses only, so a stale or unknown handle is refused without being dereferenced.
    auto it = std::find_if(registry.begin(), registry.end(),
                           [&](const auto& r) { return r.get() == component; });
    if (it == registry.end()) {
      return invalidComponentID;
    }
    if (component->instance_count > 0) {
      return validInstancesExist;
    }
    // Taken out of the list so that dlclose can run unlocked: the library's destructors may call
    // the manager, and g_mutex is not recursive.
    record = std::move(*it);
    registry.erase(it);
  }
  if (record->library) {
    dlclose(record->library);
  }
  return noErr;
}

Component FindNextComponent(Component after,
                            const ComponentDescription& looking) {
  std::lock_guard<std::mutex> lock(g_mutex);
  // With A, B, C registered and `after` = B, this turns true only once B has been tested, so C is
  // the first candidate. An `after` that is not in the list never turns it true, and the answer is
  // null.
  bool past = !after;
  for (const auto& record : Registry()) {
    if (past && Matches(record->resource->description, looking)) {
      return record.get();
    }
    past = past || record.get() == after;
  }
  return nullptr;
}

ComponentResult OpenAComponent(Component component,
                               ComponentInstance* instance) {
  *instance = nullptr;
  {
    // The check and the count share one lock, so the component cannot be unregistered between
    // them.
    std::lock_guard<std::mutex> lock(g_mutex);
    auto& registry = Registry();
    if (std::none_of(registry.begin(), registry.end(),
                     [&](const auto& r) { return r.get() == component; })) {
      return invalidComponentID;
    }
    ++component->instance_count;
  }
  auto* opened = new ComponentInstanceRecord{component};
  ComponentResult result = CallComponent(opened, kComponentOpenSelect, opened);
  if (result != noErr) {
    // Close lets the component free what a partial Open left behind.
    CallComponent(opened, kComponentCloseSelect, opened);
    DestroyInstance(opened);
    return result;
  }
  *instance = opened;
  return noErr;
}

ComponentResult CloseComponent(ComponentInstance instance) {
  if (!instance) {
    return kBadComponentInstance;
  }
  // The instance is destroyed whatever Close answers, so the handle is dead even when an error
  // comes back.
  ComponentResult result =
      CallComponent(instance, kComponentCloseSelect, instance);
  DestroyInstance(instance);
  return result;
}

int32_t CountComponentInstances(ComponentInstance instance) {
  std::lock_guard<std::mutex> lock(g_mutex);
  return instance ? instance->component->instance_count : 0;
}

void SetComponentInstanceStorage(ComponentInstance instance, void* storage) {
  instance->storage = storage;
}

void* GetComponentInstanceStorage(ComponentInstance instance) {
  return instance->storage;
}

OSErr GetComponentIndString(ComponentInstance instance,
                            unsigned char* text,
                            int16_t list_id,
                            int16_t index) {
  const ComponentResource* resource = instance->component->resource;
  // With two strings, indexes 1 and 2 read entries 0 and 1, while 0 and 3 are refused. A null
  // entry counts as absent.
  if (resource->string_list_id != list_id || index < 1 ||
      index > resource->string_count || !resource->strings[index - 1]) {
    return resNotFound;
  }
  CopyCStringToPascal(resource->strings[index - 1], text, sizeof(Str255));
  return noErr;
}

ComponentResult CallComponentParameters(ComponentInstance instance,
                                        ComponentParameters* params) {
  if (!instance) {
    return kBadComponentInstance;
  }
  // A registration without an entry point answers nothing.
  if (!instance->component->entry) {
    return badComponentSelector;
  }
  // Storage is read at each call, so a pointer set during Open reaches the next request.
  return instance->component->entry(params, instance->storage);
}

ComponentResult CallComponentFunctionWithStorageProcInfo(
    void* storage,
    ComponentParameters* params,
    ComponentRoutine routine,
    ProcInfoType proc_info) {
  // The low byte of proc_info is the parameter size the routine expects: 16 there admits a request
  // with paramSize 16 and refuses one with 8, so the routine does not read words the caller left
  // out.
  if (!routine || !(proc_info & kComponentProcInfoTag) ||
      (proc_info & 0xFF) != params->paramSize) {
    return paramErr;
  }
  return routine(storage, params);
}

}  // namespace toolbox
