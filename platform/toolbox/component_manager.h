// The component manager: registers components (from a dlopen'ed library or
// in-process), finds them by type, subtype and manufacturer, opens and closes
// their instances and carries each request to the component's entry point.
// One copy per process: it is a shared library, so that an application and
// the components it loads see the same registry.
//
// A component's registration is a ComponentResource. A library exports one as
// the data symbol named by kComponentResourceSymbol; the resource names the
// entry point, which the manager looks up in the same library.
//
// Any thread may call in; a component's requests run on the caller's thread,
// with no lock held, so a component may call the manager back.
#ifndef PLATFORM_TOOLBOX_COMPONENT_MANAGER_H_
#define PLATFORM_TOOLBOX_COMPONENT_MANAGER_H_

#include <cstdint>
#include <string>

#include "platform/toolbox/types.h"

namespace toolbox {

inline constexpr int16_t kComponentOpenSelect = -1;
inline constexpr int16_t kComponentCloseSelect = -2;
inline constexpr int16_t kComponentCanDoSelect = -3;
inline constexpr int16_t kComponentVersionSelect = -4;

inline constexpr int kComponentParamWords = 8;

// One request: its selector (`what`) and its parameter words, in declaration
// order; paramSize is the number of bytes of params in use.
struct ComponentParameters {
  uint8_t flags;
  uint8_t paramSize;
  int16_t what;
  intptr_t params[kComponentParamWords];
};

using ComponentEntryPoint = ComponentResult (*)(ComponentParameters* params,
                                                void* storage);

struct ComponentDescription {
  OSType componentType;
  OSType componentSubType;
  OSType componentManufacturer;
  uint32_t componentFlags;
  uint32_t componentFlagsMask;
};

struct ComponentResource {
  ComponentDescription description;
  const char* entry_point;
  // The component's one string list, read by GetComponentIndString.
  int16_t string_list_id;
  const char* const* strings;
  int16_t string_count;
};

inline constexpr char kComponentResourceSymbol[] = "ComponentResources";

struct ComponentRecord;
struct ComponentInstanceRecord;
using Component = ComponentRecord*;
using ComponentInstance = ComponentInstanceRecord*;

// Loads the library (RTLD_NOW | RTLD_LOCAL) and registers its component;
// null with the reason in error on failure.
Component RegisterComponentLibrary(const std::string& path, std::string* error);
// Registers an in-process component; resource must outlive it.
Component RegisterComponent(const ComponentResource* resource,
                            ComponentEntryPoint entry);
// validInstancesExist while instances are open; unloads its library.
OSErr UnregisterComponent(Component component);

// The next registered component after `after` (null: the first) whose
// description matches; zero fields of `looking` match anything, and flags
// are compared under its mask. Null when there is none.
Component FindNextComponent(Component after,
                            const ComponentDescription& looking);

// Creates an instance and sends it Open with the instance. When Open fails
// the instance is sent Close and destroyed, and Open's error is answered.
ComponentResult OpenAComponent(Component component,
                               ComponentInstance* instance);
// Sends Close, destroys the instance and answers Close's result.
ComponentResult CloseComponent(ComponentInstance instance);

// The open instances of the component of `instance`, `instance` included
// (also while it is being opened).
int32_t CountComponentInstances(ComponentInstance instance);
void SetComponentInstanceStorage(ComponentInstance instance, void* storage);
void* GetComponentInstanceStorage(ComponentInstance instance);
// String `index` (from 1) of string list `list_id` of the component of
// `instance`, as a Pascal string; resNotFound when there is none.
OSErr GetComponentIndString(ComponentInstance instance,
                            unsigned char* text,
                            int16_t list_id,
                            int16_t index);

// Sends a request whose parameter block the caller built.
ComponentResult CallComponentParameters(ComponentInstance instance,
                                        ComponentParameters* params);

}  // namespace toolbox

#endif  // PLATFORM_TOOLBOX_COMPONENT_MANAGER_H_
