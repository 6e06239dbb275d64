/*
 * Turns the hardware machine name into a model code and a readable name, and answers family and
 * feature questions about the device. The name is read afresh on each call, copied through a fixed
 * buffer and looked up in two tables, exact names first. The family tests search the model string
 * instead and do not use the tables.
 */
#include "LumoraiPhone/Sources/UIDevice+Helpers.h"

#include <algorithm>
#include <cstring>

#include "base/logging.h"
#include "platform/device/device.h"

namespace phone {

namespace {

struct Platform {
  const char* machine;  // the whole name, or the prefix of a family
  int type;
  const char* name;
};

constexpr Platform kMachines[] = {
    {"iPhone1,1", kPlatformIPhone2G, "iPhone 2G"},
    {"iPhone1,2", kPlatformIPhone3G, "iPhone 3G"},
    {"iPhone2,1", kPlatformIPhone3GS, "iPhone 3GS"},
    {"iPhone3,1", kPlatformIPhone4G, "iPhone 4G"},
    {"iPod1,1", kPlatformIPodTouch1G, "iPod touch 1G"},
    {"iPod2,1", kPlatformIPodTouch2G, "iPod touch 2G"},
    {"iPod3,1", kPlatformIPodTouch3G, "iPod touch 3G"},
    {"iPod4,1", kPlatformIPodTouch4G, "iPod touch 4G"},
    {"iPad1,1", kPlatformIPad, "iPad"},
};

// Matched by prefix after the exact names fail: "iPhone4,1" is not in kMachines, so it ends as
// "Unknown iPhone" with -999. Matching is case-sensitive, so "iphone1,2" falls through to
// kUnknown.
constexpr Platform kFamilies[] = {
    {"iPhone", kPlatformUnknownIPhone, "Unknown iPhone"},
    {"iPod", kPlatformUnknownIPod, "Unknown iPod"},
    {"iPad", kPlatformUnknownIPad, "Unknown iPad"},
};

constexpr Platform kUnknown = {"", kPlatformUnknown, ""};

// The result refers to a constant table entry, so it stays valid after `machine` is gone.
const Platform& Lookup(const std::string& machine) {
  for (const Platform& platform : kMachines) {
    if (machine == platform.machine)
      return platform;
  }
  for (const Platform& platform : kFamilies) {
    if (machine.starts_with(platform.machine))
      return platform;
  }
  return kUnknown;
}

}  // namespace

UIDevice& UIDevice::currentDevice() {
  // Never deleted, so the pointer from hwMachineCString() stays valid to the end of the run.
  static UIDevice* device = new UIDevice;
  return *device;
}

const char* UIDevice::hwMachineCString() {
  const std::string machine = device::MachineName();
  // Counts the terminator, so 49 characters are the longest name that fits the 50-byte buffer.
  const size_t size = machine.size() + 1;
  if (size > sizeof(hwmodel_)) {
    LOG(FATAL) << "Invalid parameter not satisfying: size <= sizeof(hwmodel)";
  }
  // Bounds the copy separately from the check above: a name of 66 characters gives 49 plus the
  // terminator.
  const size_t length = std::min(machine.size(), sizeof(hwmodel_) - 1);
  memcpy(hwmodel_, machine.data(), length);
  hwmodel_[length] = '\0';
  return hwmodel_;
}

std::string UIDevice::hwMachine() {
  // The returned string is a copy that later calls do not overwrite.
  return hwMachineCString();
}

int UIDevice::platformType() {
  return Lookup(hwMachine()).type;
}

std::string UIDevice::platformName() {
  return Lookup(hwMachine()).name;
}

bool UIDevice::isMultitasking() {
  return device::IsMultitaskingSupported();
}

bool UIDevice::isSimulator() {
  return device::Model().find("Simulator") != std::string::npos;
}

bool UIDevice::iPad() {
  return device::Model().find("iPad") != std::string::npos;
}

bool UIDevice::iPhone() {
  return device::Model().find("iPhone") != std::string::npos;
}

bool UIDevice::iPod() {
  return device::Model().find("iPod") != std::string::npos;
}

}  // namespace phone
