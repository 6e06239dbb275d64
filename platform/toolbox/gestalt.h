// Gestalt: answers about the running system. Only 'sysv', the system version
// as 0xMMmb (major, minor, bug-fix), is known; it reports 10.4.8, the level
// this toolbox provides.
#ifndef PLATFORM_TOOLBOX_GESTALT_H_
#define PLATFORM_TOOLBOX_GESTALT_H_

#include <functional>

#include "platform/toolbox/types.h"

namespace toolbox {

inline constexpr OSType gestaltSystemVersion = FourCC("sysv");

// noErr with the answer, or gestaltUndefSelectorErr.
OSErr Gestalt(OSType selector, int32_t* response);

// While set, the hook answers in place of the built-in table. Null clears.
void SetGestaltHookForTesting(std::function<OSErr(OSType, int32_t*)> hook);

}  // namespace toolbox

#endif  // PLATFORM_TOOLBOX_GESTALT_H_
