/*
 * Feeds machine names to the device layer through its override and checks the model code, name and
 * family that the shared UIDevice reports. It also covers the machine without an override and a
 * name too long for the buffer.
 */
#include "LumoraiPhone/Sources/UIDevice+Helpers.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/device/device.h"

namespace phone {
namespace {

class UIDeviceTest : public testing::Test {
 protected:
  // The override is not part of the fixture and would otherwise carry over into the next test.
  void TearDown() override { device::SetMachineNameOverride(""); }
  UIDevice& device_ = UIDevice::currentDevice();
};

TEST_F(UIDeviceTest, MachineNamesGiveModels) {
  // Codes are written as numbers, so renumbering the enum shows up as a failure. The last five
  // rows miss the exact table: three match a family prefix, two match nothing.
  const struct {
    const char* machine;
    int type;
    const char* name;
    bool iphone;
  } kCases[] = {
      {"iPhone1,1", 0, "iPhone 2G", true},
      {"iPhone1,2", 1, "iPhone 3G", true},
      {"iPhone2,1", 2, "iPhone 3GS", true},
      {"iPhone3,1", 3, "iPhone 4G", true},
      {"iPod1,1", 4, "iPod touch 1G", false},
      {"iPod2,1", 5, "iPod touch 2G", false},
      {"iPod3,1", 6, "iPod touch 3G", false},
      {"iPod4,1", 7, "iPod touch 4G", false},
      {"iPad1,1", 8, "iPad", false},
      {"iPhone4,1", -999, "Unknown iPhone", true},
      {"iPod5,1", -998, "Unknown iPod", false},
      {"iPad2,1", -997, "Unknown iPad", false},
      {"AppleTV2,1", -1000, "", false},
      {"iphone1,2", -1000, "", false},
  };
  for (const auto& c : kCases) {
    device::SetMachineNameOverride(c.machine);
    EXPECT_STREQ(c.machine, device_.hwMachineCString());
    EXPECT_EQ(c.type, device_.platformType()) << c.machine;
    EXPECT_EQ(c.name, device_.platformName()) << c.machine;
    EXPECT_EQ(c.iphone, device_.iPhone()) << c.machine;
  }
}

TEST_F(UIDeviceTest, PlainLinuxMachineHasNoName) {
  EXPECT_EQ(-1000, device_.platformType());
  EXPECT_EQ("", device_.platformName());
  EXPECT_FALSE(device_.iPhone() || device_.iPod() || device_.iPad() ||
               device_.isSimulator());
  EXPECT_TRUE(device_.isMultitasking());
}

TEST_F(UIDeviceTest, LongMachineNameIsCut) {
  // Six letters and 60 digits make 66 characters, of which 49 remain.
  device::SetMachineNameOverride("iPhone" + std::string(60, '9'));
  EXPECT_EQ(49u, std::string(device_.hwMachineCString()).size());
  // The cut leaves the "iPhone" prefix intact, so the family is still found.
  EXPECT_EQ(-999, device_.platformType());
}

}  // namespace
}  // namespace phone
