// The phone's device facts that the phone program asks its platform for.
// On Linux the unique identifier is made once per user and kept in
// $XDG_DATA_HOME/lumora/device-uid, so it survives restarts.
#ifndef PLATFORM_DEVICE_DEVICE_H_
#define PLATFORM_DEVICE_DEVICE_H_

#include <string>

namespace device {

// 40 lower-case hexadecimal digits, the same on every call for one user.
std::string UniqueIdentifier();

// The program's bundle version ("CFBundleVersion").
std::string BundleVersion();

}  // namespace device

#endif  // PLATFORM_DEVICE_DEVICE_H_
