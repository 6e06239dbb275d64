/*
 * Prepares the stored settings at start-up and converts preset sizes to and from bytes. The stored
 * version and device identifier are compared with the current ones; a difference removes the
 * values that depend on it, and then the current identity and any missing initial values are
 * written.
 */
#include "LumoraiPhone/Sources/Settings.h"

#include <cstring>

#include "platform/device/device.h"

namespace phone {

namespace {

constexpr char kVersionKey[] = "Version";
constexpr char kUniqIDKey[] = "UniqID";

// True when |key| holds no string equal to |current|.
bool StoredStringDiffers(const char* key, const std::string& current) {
  CocoaSettings::ObjectPtr stored = CocoaSettings::objectForKey(key);
  // A missing value or one of another kind counts as different, so a first start takes the same
  // path as a changed version.
  return !stored || stored->kind() != defaults::Object::Kind::kString ||
         stored->string() != current;
}

}  // namespace

void Settings::initialize() {
  setDefaults();
}

void Settings::setDefaults() {
  setDefaults(device::BundleVersion(), device::UniqueIdentifier());
}

void Settings::setDefaults(const std::string& bundle_version,
                           const std::string& unique_id) {
  // Both comparisons are made before anything is written, since the writes below store the very
  // values they compare against.
  const bool version_changed = StoredStringDiffers(kVersionKey, bundle_version);
  const bool device_changed = StoredStringDiffers(kUniqIDKey, unique_id);

  if (version_changed) {
    for (const char* key :
         {kSettingVideoHardwareInfo, kSettingInfoShown,
          kSettingAppDidFinishNormally, kSettingDesktopAppInfo})
      removeObjectForKey(key);
  }
  // Not an alternative to the block above: when both differ, both sets of keys are removed. The
  // camera choice survives a new version but not a new device.
  if (device_changed) {
    for (const char* key :
         {kSettingVideoHardwareInfo, kSettingCameraUID, kSettingCameraPreset})
      removeObjectForKey(key);
  }

  if (version_changed) {
    setString(bundle_version, kVersionKey);
    setString(unique_id, kUniqIDKey);
    // After a version change both flags are reset outright, and the identifier is stored too, so
    // nothing is left for the code below.
    setBool(true, kSettingAppDidFinishNormally);
    setBool(false, kSettingInfoShown);
    return;
  }
  if (!objectForKey(kVersionKey))
    setString(bundle_version, kVersionKey);
  if (!objectForKey(kUniqIDKey) || device_changed)
    setString(unique_id, kUniqIDKey);
  // Only a missing flag is written, so a stored false survives the start.
  if (!objectForKey(kSettingAppDidFinishNormally))
    setBool(true, kSettingAppDidFinishNormally);
  if (!objectForKey(kSettingInfoShown))
    setBool(false, kSettingInfoShown);
}

// Meaningful only before setDefaults runs, because that stores the current version; the same holds
// for isUniqIDChanged.
bool Settings::isAppVersionChanged() {
  return StoredStringDiffers(kVersionKey, device::BundleVersion());
}

bool Settings::isUniqIDChanged() {
  return StoredStringDiffers(kUniqIDKey, device::UniqueIdentifier());
}

bool Settings::isManualConnectFullyFilled() {
  ObjectPtr address = objectForKey(kSettingManualIP);
  if (!address || address->kind() != Object::Kind::kString ||
      address->string().empty())
    return false;
  return intForKey(kSettingManualPort) != 0;
}

Settings::ObjectPtr Settings::PresetSizeData(int32_t width, int32_t height) {
  Object::Bytes bytes(8);
  for (int i = 0; i < 4; ++i) {
    // Going through uint32_t makes the shift well defined for negative sizes. A width of 640
    // (0x280) becomes the bytes 80 02 00 00.
    bytes[i] = static_cast<uint8_t>(static_cast<uint32_t>(width) >> (8 * i));
    bytes[4 + i] =
        static_cast<uint8_t>(static_cast<uint32_t>(height) >> (8 * i));
  }
  return Object::Data(std::move(bytes));
}

bool Settings::ReadPresetSize(const ObjectPtr& data,
                              int32_t* width,
                              int32_t* height) {
  // Bytes beyond the eighth are ignored. On failure the outputs are left untouched.
  if (!data || data->kind() != Object::Kind::kData || data->data().size() < 8)
    return false;
  const Object::Bytes& bytes = data->data();
  uint32_t w = 0;
  uint32_t h = 0;
  for (int i = 0; i < 4; ++i) {
    // Widening before the shift keeps a byte of 0x80 or more from overflowing a signed int when it
    // moves up by 24 bits.
    w |= uint32_t{bytes[i]} << (8 * i);
    h |= uint32_t{bytes[4 + i]} << (8 * i);
  }
  *width = static_cast<int32_t>(w);
  *height = static_cast<int32_t>(h);
  return true;
}

}  // namespace phone
