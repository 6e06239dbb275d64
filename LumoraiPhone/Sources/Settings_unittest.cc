/*
 * Exercises the settings store through the static Settings calls, against a real defaults file
 * made for this process. The fixture clears the known keys before each test; a test then seeds
 * values, runs setDefaults or the manual connect check, and reads the keys back. The last test
 * needs no stored keys: it packs a preset size into bytes and unpacks it.
 */
#include "LumoraiPhone/Sources/Settings.h"

#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/defaults/user_defaults.h"

namespace phone {
namespace {

using defaults::Object;

// Present() reports keys in this order, and the first test compares whole vectors, so reordering
// the list changes what it must expect. A key left out would also survive from one test into the
// next.
const char* const kAllKeys[] = {
    "IP",
    "Port",
    "VideoHardwareInfo",
    "InfoShown",
    "AppDidFinishNormally",
    "DesktopAppInfo",
    "CameraUID",
    "CameraPreset",
    "PreferredServiceName",
    "Version",
    "UniqID",
};

class SettingsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The process id in the name keeps two runs at the same time from sharing one store.
    defaults::UserDefaults::SetStandardProgram("phone_settings_test_" +
                                               std::to_string(getpid()));
  }
  static void TearDownTestSuite() {
    unlink(defaults::UserDefaults::Standard().path().c_str());
  }
  void SetUp() override {
    for (const char* key : kAllKeys)
      Settings::removeObjectForKey(key);
  }
  // A key counts as present when its object is not null, whatever its value or type.
  static std::vector<std::string> Present() {
    std::vector<std::string> keys;
    for (const char* key : kAllKeys) {
      if (Settings::objectForKey(key))
        keys.push_back(key);
    }
    return keys;
  }
  // Even the flags get the string "x", so a test that reads a flag must set it afterwards.
  static void FillEverything() {
    for (const char* key : kAllKeys)
      Settings::setString("x", key);
  }
};

TEST_F(SettingsTest, FirstStartWritesTheInitialValues) {
  Settings::setDefaults("2.0.1", "uid-a");
  EXPECT_EQ((std::vector<std::string>{"InfoShown", "AppDidFinishNormally",
                                      "Version", "UniqID"}),
            Present());
  EXPECT_TRUE(Settings::boolForKey(kSettingAppDidFinishNormally));
  EXPECT_FALSE(Settings::boolForKey(kSettingInfoShown));
  EXPECT_EQ("2.0.1", Settings::objectForKey("Version")->string());
}

TEST_F(SettingsTest, StaleValuesGoWithTheirVersionOrDevice) {
  const struct {
    const char* name;
    const char* version;
    const char* uid;
    std::vector<std::string> removed;
  } cases[] = {
      {"same", "2.0.1", "uid-a", {}},
      {"new version",
       "2.0.2",
       "uid-a",
       {"VideoHardwareInfo", "DesktopAppInfo"}},
      {"new device",
       "2.0.1",
       "uid-b",
       {"VideoHardwareInfo", "CameraUID", "CameraPreset"}},
  };
  for (const auto& c : cases) {
    // The framework calls SetUp once per test, not once per case, so each pass clears the store
    // itself.
    SetUp();
    FillEverything();
    Settings::setString("2.0.1", "Version");
    Settings::setString("uid-a", "UniqID");
    // Both flags start opposite to their first-start values, which makes a reset visible: with
    // 2.0.2 the tip flag goes from true to false and the finish flag from false to true.
    Settings::setBool(true, kSettingInfoShown);
    Settings::setBool(false, kSettingAppDidFinishNormally);
    Settings::setDefaults(c.version, c.uid);
    for (const std::string& key : c.removed)
      EXPECT_EQ(nullptr, Settings::objectForKey(key)) << c.name << " " << key;
    EXPECT_EQ(c.version, Settings::objectForKey("Version")->string()) << c.name;
    EXPECT_EQ(c.uid, Settings::objectForKey("UniqID")->string()) << c.name;
    // The tip and crash flags start over only with a new version.
    const bool new_version = std::string(c.version) != "2.0.1";
    EXPECT_EQ(!new_version, Settings::boolForKey(kSettingInfoShown)) << c.name;
    EXPECT_EQ(new_version, Settings::boolForKey(kSettingAppDidFinishNormally))
        << c.name;
    for (const char* kept : {"IP", "Port", "PreferredServiceName"})
      EXPECT_NE(nullptr, Settings::objectForKey(kept)) << c.name << kept;
  }
}

TEST_F(SettingsTest, ANumericVersionCountsAsChanged) {
  Settings::setInt(2, "Version");
  Settings::setString("uid-a", "UniqID");
  // With the device id unchanged, losing this value can only come from the version comparison.
  Settings::setString("x", kSettingDesktopAppInfo);
  Settings::setDefaults("2.0.1", "uid-a");
  EXPECT_EQ(nullptr, Settings::objectForKey(kSettingDesktopAppInfo));
  EXPECT_EQ(Object::Kind::kString, Settings::objectForKey("Version")->kind());
}

// The address only has to be non-empty, so "garbage" passes, while the port must read as a number
// other than zero: " 80" passes, "0" and "x80" do not.
TEST_F(SettingsTest, ManualConnectNeedsAddressAndPort) {
  const struct {
    const char* ip;
    const char* port;
    bool filled;
  } cases[] = {
      {"10.0.0.2", "80", true},  {"10.0.0.2", " 80", true},
      {"10.0.0.2", "0", false},  {"10.0.0.2", "x80", false},
      {"10.0.0.2", "", false},   {"", "80", false},
      {"garbage", "5000", true},
  };
  for (const auto& c : cases) {
    Settings::setString(c.ip, kSettingManualIP);
    Settings::setString(c.port, kSettingManualPort);
    EXPECT_EQ(c.filled, Settings::isManualConnectFullyFilled())
        << c.ip << ":" << c.port;
  }
  // The last case left port 5000 stored, so only the address is missing here.
  Settings::removeObjectForKey(kSettingManualIP);
  EXPECT_FALSE(Settings::isManualConnectFullyFilled());
}

TEST_F(SettingsTest, PresetSizes) {
  auto data = Settings::PresetSizeData(640, 480);
  // Width and height are four bytes each, low byte first: 640 is 0x280, giving 0x80, 2, and 480 is
  // 0x1E0, giving 0xE0, 1.
  EXPECT_EQ((Object::Bytes{0x80, 2, 0, 0, 0xE0, 1, 0, 0}), data->data());
  int32_t width = 0, height = 0;
  ASSERT_TRUE(Settings::ReadPresetSize(data, &width, &height));
  EXPECT_EQ(640, width);
  EXPECT_EQ(480, height);
  EXPECT_FALSE(
      Settings::ReadPresetSize(Object::Data({1, 2, 3}), &width, &height));
}

}  // namespace
}  // namespace phone
