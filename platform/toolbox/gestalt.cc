/*
 * Answers system queries from one built-in value, unless a test hook is set, which then takes
 * every selector.
 */
#include "platform/toolbox/gestalt.h"

#include <utility>

namespace toolbox {
namespace {

std::function<OSErr(OSType, int32_t*)> g_hook;

}  // namespace

OSErr Gestalt(OSType selector, int32_t* response) {
  if (g_hook) {
    return g_hook(selector, response);
  }
  // An unknown selector leaves the response unwritten.
  if (selector != gestaltSystemVersion) {
    return gestaltUndefSelectorErr;
  }
  *response = 0x1048;
  return noErr;
}

void SetGestaltHookForTesting(std::function<OSErr(OSType, int32_t*)> hook) {
  g_hook = std::move(hook);
}

}  // namespace toolbox
