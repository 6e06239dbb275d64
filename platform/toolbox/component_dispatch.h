// Typed calls across the component boundary. A request carries its
// arguments as machine words; the caller's side packs them with
// CallComponent, and the component's side unpacks them with the trampoline
// ComponentRoutineOf<&Function>, which calls Function with its own parameter
// types. No function is ever called through a pointer of another signature.
#ifndef PLATFORM_TOOLBOX_COMPONENT_DISPATCH_H_
#define PLATFORM_TOOLBOX_COMPONENT_DISPATCH_H_

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "platform/toolbox/component_manager.h"
#include "platform/toolbox/types.h"

namespace toolbox {

template <typename T>
intptr_t ToComponentWord(T value) {
  if constexpr (std::is_pointer_v<T>) {
    return reinterpret_cast<intptr_t>(value);
  } else {
    static_assert(std::is_integral_v<T>, "arguments are words or pointers");
    return static_cast<intptr_t>(value);
  }
}

template <typename T>
T FromComponentWord(intptr_t word) {
  if constexpr (std::is_pointer_v<T>) {
    return reinterpret_cast<T>(word);
  } else {
    static_assert(std::is_integral_v<T>, "parameters are words or pointers");
    return static_cast<T>(word);
  }
}

// Sends selector `what` with args to the instance.
template <typename... Args>
ComponentResult CallComponent(ComponentInstance instance,
                              int16_t what,
                              Args... args) {
  static_assert(sizeof...(Args) <= kComponentParamWords);
  ComponentParameters params{
      0,
      static_cast<uint8_t>(sizeof...(Args) * sizeof(intptr_t)),
      what,
      {ToComponentWord(args)...}};
  return CallComponentParameters(instance, &params);
}

inline ComponentResult ComponentFunctionImplemented(ComponentInstance instance,
                                                    int16_t selector) {
  return CallComponent(instance, kComponentCanDoSelect, selector);
}

inline ComponentResult GetComponentVersion(ComponentInstance instance) {
  return CallComponent(instance, kComponentVersionSelect);
}

// A routine's description: the tag bit (never 0) and, in the low byte, the
// bytes of parameters it takes.
using ProcInfoType = uint32_t;
inline constexpr ProcInfoType kComponentProcInfoTag = 0x100;

using ComponentRoutine = ComponentResult (*)(void* storage,
                                             const ComponentParameters* params);

// Calls routine with the storage and the request when the request carries
// the parameter bytes proc_info describes; paramErr otherwise.
ComponentResult CallComponentFunctionWithStorageProcInfo(
    void* storage,
    ComponentParameters* params,
    ComponentRoutine routine,
    ProcInfoType proc_info);

// ComponentRoutineOf<&F>::Call is a ComponentRoutine that calls F, whose
// first parameter is the storage (as the component's own pointer type) and
// whose others are the request's words; kProcInfo describes it.
template <auto F>
struct ComponentRoutineOf;

template <typename Storage,
          typename... Args,
          ComponentResult (*F)(Storage, Args...)>
struct ComponentRoutineOf<F> {
  static_assert(std::is_pointer_v<Storage>);
  static_assert(sizeof...(Args) <= kComponentParamWords);
  static constexpr ProcInfoType kProcInfo =
      kComponentProcInfoTag | (sizeof...(Args) * sizeof(intptr_t));

  static ComponentResult Call(void* storage,
                              const ComponentParameters* params) {
    return Invoke(storage, params, std::index_sequence_for<Args...>());
  }

 private:
  template <size_t... I>
  static ComponentResult Invoke(void* storage,
                                const ComponentParameters* params,
                                std::index_sequence<I...>) {
    return F(static_cast<Storage>(storage),
             FromComponentWord<Args>(params->params[I])...);
  }
};

// A routine that takes neither storage nor parameters.
template <ComponentResult (*F)()>
struct ComponentRoutineOf<F> {
  static constexpr ProcInfoType kProcInfo = kComponentProcInfoTag;
  static ComponentResult Call(void*, const ComponentParameters*) { return F(); }
};

}  // namespace toolbox

#endif  // PLATFORM_TOOLBOX_COMPONENT_DISPATCH_H_
