/*
 * Checks the queries against the machine the tests run on, so most expectations are ranges or
 * patterns rather than exact values. The host name is the exception: a forked child gets a UTS
 * namespace of its own, sets a known name there and reports through its exit status what the
 * queries made of it.
 */
#include "base/sys_info.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <cstring>

#include "base/file_path.h"
#include "base/file_util.h"
#include "base/test/run_in_child.h"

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
  // Starting from -1 shows that the call writes all three outputs, since an untouched one would
  // fail the checks below.
  int32 major_version = -1, minor_version = -1, bugfix_version = -1;
  base::SysInfo::OperatingSystemVersionNumbers(&major_version, &minor_version,
                                               &bugfix_version);
  EXPECT_GT(major_version, 0);
  EXPECT_GE(minor_version, 0);
  EXPECT_GE(bugfix_version, 0);
}

// Reads the name both as a string object and as UTF-8 text, which must agree. The null check is an
// ASSERT because the next line dereferences the object.
TEST(SysInfoTest, HostNameIsItsFirstLabel) {
  base::PlatformStringRef name = base::SysInfo::GetHostNameString();
  ASSERT_NE(nullptr, name);
  EXPECT_EQ(name->GetBytes(base::PlatformString::kUTF8),
            base::SysInfo::GetHostName());
  EXPECT_THAT(base::SysInfo::GetHostName(), Not(HasSubstr(".")));
}

// Sets the host name in a UTS namespace of a child's own and reports what
// the child reads: 0 for the expected name, 1 for another, 2 when the
// namespace could not be made.
int HostNameInOwnNamespace(const char* host_name, const char* expected) {
  // The fork keeps the new namespace and name out of the test process. The lambda copies only the
  // two pointers, which stay valid in the child's copy of memory.
  return base::test::RunInChild([=] {
    // The order matters: sethostname acts on the caller's current namespace, so unshare must
    // succeed first or the machine itself would be renamed. Both calls need privileges that an
    // ordinary user may lack.
    if (unshare(CLONE_NEWUTS) != 0 ||
        sethostname(host_name, strlen(host_name)) != 0) {
      return 2;
    }
    base::PlatformStringRef name = base::SysInfo::GetHostNameString();
    return name && base::SysInfo::GetHostName() == expected ? 0 : 1;
  });
}

// Covers a name with a domain, one without a dot, one whose dot comes first, which leaves an empty
// label, and an empty name.
TEST(SysInfoTest, HostNameIsCutAtTheFirstDot) {
  const struct {
    const char* host_name;
    const char* expected;
  } cases[] = {
      {"studio.example.org", "studio"},
      {"studio", "studio"},
      {".hidden", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    const int result = HostNameInOwnNamespace(c.host_name, c.expected);
    // Only 2 means that the setup was refused. A child that crashed or never started gives -1,
    // which fails the check below instead of skipping.
    if (result == 2)
      GTEST_SKIP() << "no UTS namespace for this user";
    EXPECT_EQ(0, result) << c.host_name;
  }
}

TEST(SysInfoTest, AddressesAreIPv4WithLoopback) {
  std::vector<std::string> addresses = base::SysInfo::GetHostIPAddresses();
  EXPECT_THAT(addresses, Contains("127.0.0.1"));
  // IPv6 text contains a colon and dotted-decimal text does not.
  EXPECT_THAT(addresses, Each(Not(HasSubstr(":"))));
}

TEST(SysInfoTest, FreeDiskSpace) {
  FilePath temp;
  ASSERT_TRUE(file_util::GetTempDir(&temp));
  EXPECT_GT(base::SysInfo::AmountOfFreeDiskSpace(temp), 0);
  // -1 keeps an unreadable path apart from a full volume, which gives 0.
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
