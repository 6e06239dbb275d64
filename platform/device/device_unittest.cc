#include "platform/device/device.h"

#include <gtest/gtest.h>
#include <sys/utsname.h>

namespace device {
namespace {

TEST(DeviceTest, UniqueIdentifierIsStable) {
  const std::string first = UniqueIdentifier();
  EXPECT_EQ(40u, first.size());
  EXPECT_EQ(std::string::npos, first.find_first_not_of("0123456789abcdef"));
  EXPECT_EQ(first, UniqueIdentifier());
}

TEST(DeviceTest, MachineNameOverrideAndModel) {
  utsname names = {};
  ASSERT_EQ(0, uname(&names));
  EXPECT_EQ(names.machine, MachineName());
  EXPECT_EQ("Linux", Model());

  const struct {
    const char* machine;
    const char* model;
  } kCases[] = {
      {"iPhone1,2", "iPhone"},
      {"iPod4,1", "iPod touch"},
      {"iPad1,1", "iPad"},
      {"AppleTV2,1", "Linux"},
  };
  for (const auto& c : kCases) {
    SetMachineNameOverride(c.machine);
    EXPECT_EQ(c.machine, MachineName());
    EXPECT_EQ(c.model, Model()) << c.machine;
  }
  SetMachineNameOverride("");
  EXPECT_EQ(names.machine, MachineName());
}

}  // namespace
}  // namespace device
