#include "platform/device/device.h"

#include <gtest/gtest.h>

namespace device {
namespace {

TEST(DeviceTest, UniqueIdentifierIsStable) {
  const std::string first = UniqueIdentifier();
  EXPECT_EQ(40u, first.size());
  EXPECT_EQ(std::string::npos, first.find_first_not_of("0123456789abcdef"));
  EXPECT_EQ(first, UniqueIdentifier());
}

}  // namespace
}  // namespace device
