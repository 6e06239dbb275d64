/*
 * Keeps one slot per step in a table behind a single mutex: a test arms a slot, and TakeFault
 * counts it down and disarms it as it fires.
 */
#include "platform/coreaudio/fault_injection.h"

#include <mutex>

namespace coreaudio {

namespace {

struct Fault {
  bool armed = false;
  int skip = 0;
  OSStatus status = kNoErr;
};

// Never freed, like the table, so both stay usable while static objects are being destroyed.
std::mutex& FaultLock() {
  static std::mutex* lock = new std::mutex;
  return *lock;
}

Fault* Faults() {
  static Fault* faults = new Fault[static_cast<int>(FaultStep::kCount)];
  return faults;
}

}  // namespace

void SetFaultForTesting(FaultStep step, OSStatus status, int skip) {
  std::lock_guard<std::mutex> hold(FaultLock());
  Faults()[static_cast<int>(step)] = {true, skip, status};
}

void ClearFaultsForTesting() {
  std::lock_guard<std::mutex> hold(FaultLock());
  for (int i = 0; i < static_cast<int>(FaultStep::kCount); ++i)
    Faults()[i] = {};
}

OSStatus TakeFault(FaultStep step) {
  std::lock_guard<std::mutex> hold(FaultLock());
  Fault& fault = Faults()[static_cast<int>(step)];
  if (!fault.armed)
    return kNoErr;
  // With skip 2, two calls pass and the third gets the status.
  if (fault.skip > 0) {
    --fault.skip;
    return kNoErr;
  }
  fault.armed = false;
  return fault.status;
}

}  // namespace coreaudio
