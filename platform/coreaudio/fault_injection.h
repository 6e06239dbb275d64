// Test hooks that make one step of the client library fail, so that every
// error path of its callers can be reached without a broken server. A fault
// fires once, on the step's (skip + 1)-th call after it was set, with the
// given status; after that the step works again. Any thread.
#ifndef PLATFORM_COREAUDIO_FAULT_INJECTION_H_
#define PLATFORM_COREAUDIO_FAULT_INJECTION_H_

#include "platform/coreaudio/coreaudio_types.h"

namespace coreaudio {

enum class FaultStep {
  kDeviceQuery,
  kFindComponent,
  kNewUnit,
  kSetEnableIO,
  kSetCurrentDevice,
  kGetStreamFormat,
  kSetStreamFormat,
  kInitialize,
  kSetRenderCallback,
  kSetInputCallback,
  kStart,
  kStop,
  kRender,
  kDispose,
  kCount,
};

void SetFaultForTesting(FaultStep step, OSStatus status, int skip = 0);
void ClearFaultsForTesting();

// For the library's steps: the status this call must fail with, else kNoErr.
OSStatus TakeFault(FaultStep step);

}  // namespace coreaudio

#endif  // PLATFORM_COREAUDIO_FAULT_INJECTION_H_
