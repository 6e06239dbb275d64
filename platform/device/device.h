// The phone's device facts that the phone program asks its platform for.
// On Linux the unique identifier is made once per user and kept in
// $XDG_DATA_HOME/lumora/device-uid, so it survives restarts; the machine
// name is uname's unless an override is set, so that a phone model can be
// played on a PC.
#ifndef PLATFORM_DEVICE_DEVICE_H_
#define PLATFORM_DEVICE_DEVICE_H_

#include <string>

namespace device {

// 40 lower-case hexadecimal digits, the same on every call for one user.
std::string UniqueIdentifier();

// The program's bundle version ("CFBundleVersion") and its "BuildNumber".
std::string BundleVersion();
int BuildNumber();

// The hardware machine name ("hw.machine"): the override when one is set,
// else uname's machine field.
std::string MachineName();
// An empty name removes the override. Main thread.
void SetMachineNameOverride(const std::string& name);

// The model string: the phone family of the machine name ("iPhone",
// "iPod touch", "iPad"), else "Linux".
std::string Model();
// uname's system name and release.
std::string SystemName();
std::string SystemVersion();
// The user-visible device name: the host name.
std::string DeviceName();
// Whether background execution is supported; always on Linux.
bool IsMultitaskingSupported();

}  // namespace device

#endif  // PLATFORM_DEVICE_DEVICE_H_
