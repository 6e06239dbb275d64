/*
 * Checks the device functions against uname and against files planted in a temporary
 * XDG_DATA_HOME. Each planted case asks for the UID twice, then looks at the log and at what is
 * left on disk: either a new regular file with the returned UID, or the planted file unchanged.
 * The machine name test goes through the process-wide override and clears it at the end.
 */
#include "platform/device/device.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

#include "base/test/scoped_env_var.h"
#include "base/test/scoped_log_capture.h"
#include "base/test/scoped_test_dir.h"

namespace device {
namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(DeviceTest, UidFileMustBeThisUsersOwn) {
  // This is a well-formed UID, so refusing it must rest on where it lies or how long its file is.
  const std::string planted(40, 'a');
  enum Plant {
    kFifo,
    kLinkToZero,
    kLinkToUid,
    kTooLong,
    kForeignFolder,
    kOpenFolder
  };
  const struct {
    const char* name;
    Plant plant;
    bool saved;  // a new UID replaces what was planted
  } cases[] = {
      {"fifo", kFifo, true},
      {"link to a device", kLinkToZero, true},
      {"link to another UID", kLinkToUid, true},
      {"UID with a long tail", kTooLong, true},
      {"another user's folder", kForeignFolder, false},
      {"folder others can enter", kOpenFolder, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    base::test::ScopedTestDir root;
    base::test::ScopedEnvVar data("XDG_DATA_HOME", root.path().c_str());
    const std::string dir = root.path() + "/lumora";
    const std::string path = dir + "/device-uid";
    ASSERT_EQ(0, mkdir(dir.c_str(), 0700));
    switch (c.plant) {
      case kFifo:
        ASSERT_EQ(0, mkfifo(path.c_str(), 0600));
        break;
      case kLinkToZero:
        ASSERT_EQ(0, symlink("/dev/zero", path.c_str()));
        break;
      case kLinkToUid:
        std::ofstream(root.path() + "/other") << planted;
        ASSERT_EQ(0, symlink((root.path() + "/other").c_str(), path.c_str()));
        break;
      case kTooLong:
        // The file has 1040 bytes, over the limit of 256. Reading just the first part would yield
        // the planted UID.
        std::ofstream(path) << planted << std::string(1000, ' ');
        break;
      case kForeignFolder:
        std::ofstream(path) << planted;
        // On Linux, giving a folder to another user needs root's rights; without them this
        // assertion ends the test.
        ASSERT_EQ(0, chown(dir.c_str(), geteuid() + 1, getegid()));
        break;
      case kOpenFolder:
        std::ofstream(path) << planted;
        // chmod sets the mode exactly, while a mode given to mkdir is reduced by the umask.
        ASSERT_EQ(0, chmod(dir.c_str(), 0755));
        break;
    }
    base::test::ScopedLogCapture log;
    const std::string id = UniqueIdentifier();
    EXPECT_EQ(40u, id.size());
    EXPECT_NE(planted, id);
    // In the saved cases the second call reads the file back; in the others both calls return the
    // process's own fallback.
    EXPECT_EQ(id, UniqueIdentifier());
    ASSERT_FALSE(log.Messages().empty());
    EXPECT_EQ(0u, log.Messages()[0].rfind("WARNING ", 0)) << log.Messages()[0];
    struct stat st;
    // lstat looks at the path itself, so a link left in place would fail the regular-file check.
    ASSERT_EQ(0, lstat(path.c_str(), &st));
    if (c.saved) {
      EXPECT_TRUE(S_ISREG(st.st_mode));
      EXPECT_EQ(0600u, st.st_mode & 07777);
      EXPECT_EQ(id, ReadAll(path));
    } else {
      EXPECT_EQ(planted, ReadAll(path));
    }
  }
}

TEST(DeviceTest, UniqueIdentifierIsStable) {
  const std::string first = UniqueIdentifier();
  EXPECT_EQ(40u, first.size());
  EXPECT_EQ(std::string::npos, first.find_first_not_of("0123456789abcdef"));
  // Holds whether or not the environment's data folder can keep the UID.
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
    // The comma and digits of the model number stay in the machine name; only Model reduces it to
    // a family.
    EXPECT_EQ(c.machine, MachineName());
    EXPECT_EQ(c.model, Model()) << c.machine;
  }
  SetMachineNameOverride("");
  EXPECT_EQ(names.machine, MachineName());
}

}  // namespace
}  // namespace device
