/*
 * Logs which class was asked for a sheet without offering a usable window() method.
 */
#include "LumoraMac/Sources/NSObject+LumoraAlerts.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

#include "base/logging.h"
#include "platform/localized/localized.h"

void LumoraAlerts::ReportNoWindow(const std::type_info& receiver) {
  int status = 0;
  // The demangler returns malloc'd memory, so free() releases it; on failure it returns null and
  // the raw type name is logged.
  std::unique_ptr<char, decltype(&std::free)> name(
      abi::__cxa_demangle(receiver.name(), nullptr, nullptr, &status),
      &std::free);
  LOG(ERROR) << localized::Fill("Couldn't found -[%@ window] method",
                                name ? name.get() : receiver.name());
}
