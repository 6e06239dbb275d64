// The phone program's settings: the key constants, the preparation of the
// store at start-up (values made stale by a new program version or a new
// device are removed, missing initial values written) and the manual
// connect query. Static methods over CocoaSettings; main thread only.
#ifndef LUMORAIPHONE_SOURCES_SETTINGS_H_
#define LUMORAIPHONE_SOURCES_SETTINGS_H_

#include <cstdint>
#include <string>

#include "base/cocoa_settings.h"

namespace phone {

inline constexpr char kSettingManualIP[] = "IP";
inline constexpr char kSettingManualPort[] = "Port";
inline constexpr char kSettingVideoHardwareInfo[] = "VideoHardwareInfo";
inline constexpr char kSettingInfoShown[] = "InfoShown";
inline constexpr char kSettingAppDidFinishNormally[] = "AppDidFinishNormally";
inline constexpr char kSettingDesktopAppInfo[] = "DesktopAppInfo";
inline constexpr char kDesktopAppSystemName[] = "DesktopAppSystemName";
inline constexpr char kDesktopAppSystemVersion[] = "DesktopAppSystemVersion";
inline constexpr char kSettingCameraUID[] = "CameraUID";
inline constexpr char kSettingCameraPreset[] = "CameraPreset";
inline constexpr char kSettingPreferredServiceName[] = "PreferredServiceName";

// Keys of one camera description in "VideoHardwareInfo". Each preset that
// delivered a picture is a further key (the preset's name) whose value is
// PresetSizeData.
inline constexpr char kSourceAttributeUID[] = "UniqID";
inline constexpr char kSourceAttributeName[] = "Name";
inline constexpr char kSourceAttributeModelID[] = "ModelID";
inline constexpr char kSourceAttributePosition[] = "Position";
inline constexpr char kSourceAttributeHasTorch[] = "HasTorch";
inline constexpr char kSourceAttributePresets[] = "Presets";

class Settings : public CocoaSettings {
 public:
  // The class's one-time initialisation: runs setDefaults.
  static void initialize();
  // Prepares the store for this program version and device.
  static void setDefaults();
  // The same for a given bundle version and device identifier.
  static void setDefaults(const std::string& bundle_version,
                          const std::string& unique_id);

  // Missing, not a string, or different from the current value.
  static bool isAppVersionChanged();
  static bool isUniqIDChanged();
  // The address text is not empty and the port text reads as a non-zero
  // integer.
  static bool isManualConnectFullyFilled();

  // The 8 bytes of a preset's delivered size: width then height, each a
  // 32-bit signed little-endian integer.
  static ObjectPtr PresetSizeData(int32_t width, int32_t height);
  static bool ReadPresetSize(const ObjectPtr& data,
                             int32_t* width,
                             int32_t* height);
};

}  // namespace phone

#endif  // LUMORAIPHONE_SOURCES_SETTINGS_H_
