// The phone model, named from the hardware machine name, for the log, the
// handshake and the choice of features (no audio on the "iPhone1,2"), and the
// device's multitasking and family tests. Main thread.
#ifndef LUMORAIPHONE_SOURCES_UIDEVICE_HELPERS_H_
#define LUMORAIPHONE_SOURCES_UIDEVICE_HELPERS_H_

#include <string>

namespace phone {

// Model codes of platformType().
enum PlatformType {
  kPlatformIPhone2G = 0,
  kPlatformIPhone3G = 1,
  kPlatformIPhone3GS = 2,
  kPlatformIPhone4G = 3,
  kPlatformIPodTouch1G = 4,
  kPlatformIPodTouch2G = 5,
  kPlatformIPodTouch3G = 6,
  kPlatformIPodTouch4G = 7,
  kPlatformIPad = 8,
  kPlatformUnknown = -1000,
  kPlatformUnknownIPad = -997,
  kPlatformUnknownIPod = -998,
  kPlatformUnknownIPhone = -999,
};

class UIDevice {
 public:
  static UIDevice& currentDevice();

  // The machine name in a buffer kept for the whole run and overwritten by
  // each call; a name longer than the buffer is cut.
  const char* hwMachineCString();
  std::string hwMachine();
  int platformType();
  // Empty for a machine outside the phone families.
  std::string platformName();
  bool isMultitasking();
  // Whether the model string contains "Simulator", "iPad", "iPhone" or
  // "iPod".
  bool isSimulator();
  bool iPad();
  bool iPhone();
  bool iPod();

 private:
  UIDevice() = default;

  char hwmodel_[50] = {};
};

}  // namespace phone

#endif  // LUMORAIPHONE_SOURCES_UIDEVICE_HELPERS_H_
