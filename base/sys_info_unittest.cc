#include "base/sys_info.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/file_path.h"
#include "base/file_util.h"

namespace {

using ::testing::Contains;
using ::testing::Each;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::Not;

TEST(SysInfoTest, NamesTheSystemAndItsVersion) {
  EXPECT_EQ("Linux", base::SysInfo::OperatingSystemName());
  EXPECT_THAT(base::SysInfo::OperatingSystemVersion(),
              MatchesRegex("[0-9]+\\.[0-9]+\\.[0-9]+"));
  int32 major_version = -1, minor_version = -1, bugfix_version = -1;
  base::SysInfo::OperatingSystemVersionNumbers(&major_version, &minor_version,
                                               &bugfix_version);
  EXPECT_GT(major_version, 0);
  EXPECT_GE(minor_version, 0);
  EXPECT_GE(bugfix_version, 0);
}

TEST(SysInfoTest, HostNameIsItsFirstLabel) {
  EXPECT_THAT(base::SysInfo::GetHostName(), Not(HasSubstr(".")));
}

TEST(SysInfoTest, AddressesAreIPv4WithLoopback) {
  std::vector<std::string> addresses = base::SysInfo::GetHostIPAddresses();
  EXPECT_THAT(addresses, Contains("127.0.0.1"));
  EXPECT_THAT(addresses, Each(Not(HasSubstr(":"))));
}

TEST(SysInfoTest, FreeDiskSpace) {
  FilePath temp;
  ASSERT_TRUE(file_util::GetTempDir(&temp));
  EXPECT_GT(base::SysInfo::AmountOfFreeDiskSpace(temp), 0);
  EXPECT_EQ(-1, base::SysInfo::AmountOfFreeDiskSpace(
                    FilePath("/no/such/folder/anywhere")));
}

TEST(SysInfoTest, MachineFigures) {
  EXPECT_GT(base::SysInfo::AmountOfPhysicalMemory(), 0);
  EXPECT_GE(base::SysInfo::NumberOfProcessors(), 1);
  EXPECT_FALSE(base::SysInfo::CPUArchitecture().empty());
  EXPECT_GT(base::SysInfo::VMAllocationGranularity(), 0);
}

}  // namespace
