/*
 * Tests log naming and rotation on real files in a temporary folder. The logfile state is shared
 * by the whole process and is not reset between tests, so the check of the state before Init has
 * to come first. The last test goes through the logging set-up to show that the reported path is
 * one that can be written.
 */
#include "base/logfile.h"

#include <gtest/gtest.h>
#include <time.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/logging.h"
#include "base/stringprintf.h"
#include "base/test/scoped_test_dir.h"

namespace logfile {
namespace {

namespace fs = std::filesystem;

constexpr char kPrefix[] = "Lumora-iPhone";

// A log name of an earlier run, on an earlier day for every index.
std::string OldName(int index) {
  // Index 0 gives day 01 and index 11 day 12, so a higher index is a newer file.
  return base::StringPrintf("%s-2011.03.%02d-14.05.09.log", kPrefix, index + 1);
}

std::string LocalName(time_t when) {
  tm local;
  localtime_r(&when, &local);
  return base::StringPrintf("%s-%04d.%02d.%02d-%02d.%02d.%02d.log", kPrefix,
                            local.tm_year + 1900, local.tm_mon + 1,
                            local.tm_mday, local.tm_hour, local.tm_min,
                            local.tm_sec);
}

class LogFileTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(dir_.empty()); }

  void Touch(const std::string& name) {
    // Creates the folder on demand, which also restores dir_ after a test has removed it.
    fs::create_directories(fs::path(dir_ + "/" + name).parent_path());
    std::ofstream(dir_ + "/" + name) << "x";
  }
  bool Exists(const std::string& name) { return fs::exists(dir_ + "/" + name); }

  // Must stay declared before dir_, whose initialiser reads its path.
  base::test::ScopedTestDir temp_dir_;
  const std::string dir_ = temp_dir_.path();
};

// Runs first: nothing in this binary calls Init before it.
TEST_F(LogFileTest, NoCurrentFileBeforeInit) {
  EXPECT_EQ(nullptr, GetCurrentLogFile());
  EXPECT_TRUE(GetAllLogFiles().empty());
}

TEST_F(LogFileTest, KeepsNewestAndAppendsThisRun) {
  // Each name misses the pattern in one way: another prefix, another extension, no dash after the
  // prefix, or a subfolder in front. Rotation must leave them all in place.
  const std::vector<std::string> others = {
      "Other-2011.03.03-14.05.09.log",
      "Lumora-iPhone-2011.03.03-14.05.09.txt",
      "Lumora-iPhone.log",
      "old/Lumora-iPhone-2011.03.03-14.05.09.log",
  };
  // The limit is 10 including this run, so nine old files fit, ten lose one and twelve lose three.
  struct Case {
    int existing;
    int deleted;
  } cases[] = {{0, 0}, {9, 0}, {10, 1}, {12, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.existing);
    fs::remove_all(dir_);
    // Made newest first, so the listing cannot lean on creation order.
    for (int i = c.existing - 1; i >= 0; --i)
      Touch(OldName(i));
    for (const std::string& other : others)
      Touch(other);

    time_t before = time(nullptr);
    // The added slash checks that Init strips it, as GetLogsDirectory is compared with the plain
    // path below.
    Init((dir_ + "/").c_str(), 10, kPrefix);
    time_t after = time(nullptr);

    std::vector<std::string> expected;
    for (int i = 0; i < c.existing; ++i) {
      EXPECT_EQ(i >= c.deleted, Exists(OldName(i))) << OldName(i);
      if (i >= c.deleted)
        expected.push_back(OldName(i));
    }
    const std::vector<std::string>& files = GetAllLogFiles();
    ASSERT_EQ(expected.size() + 1, files.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), files.begin()));
    // The clock may tick during Init, so the name is only required to lie between those for the
    // times before and after; text order matches time order here.
    EXPECT_LE(LocalName(before), files.back());
    EXPECT_GE(LocalName(after), files.back());
    // Init only chooses the name; the file appears once logging opens it.
    EXPECT_FALSE(Exists(files.back()));
    for (const std::string& other : others)
      EXPECT_TRUE(Exists(other)) << other;
    EXPECT_EQ(dir_, GetLogsDirectory());
    EXPECT_EQ(dir_ + "/" + files.back(), GetCurrentLogFile());
  }
}

TEST_F(LogFileTest, MissingFolderListsOnlyThisRun) {
  const std::string missing = dir_ + "/missing";
  Init(missing.c_str(), 10, kPrefix);
  ASSERT_EQ(1u, GetAllLogFiles().size());
  EXPECT_EQ(missing + "/" + GetAllLogFiles()[0], GetCurrentLogFile());
}

TEST_F(LogFileTest, LoggingSetUpCreatesCurrentFile) {
  Init(dir_.c_str(), 10, kPrefix);
  logging::BaseInitLoggingImpl_built_with_NDEBUG(
      GetCurrentLogFile(), logging::LOG_ONLY_TO_FILE,
      logging::LOCK_WITH_LOCK_IMPL, logging::DELETE_OLD_LOG_FILE);
  LOG(INFO) << "first line";
  // Selects LOG_NONE before reading back, so that the test does not leave logging directed at its
  // temporary folder.
  logging::BaseInitLoggingImpl_built_with_NDEBUG(
      nullptr, logging::LOG_NONE, logging::LOCK_WITH_LOCK_IMPL,
      logging::APPEND_TO_OLD_LOG_FILE);
  std::ifstream in(GetCurrentLogFile());
  std::string line;
  ASSERT_TRUE(std::getline(in, line));
  EXPECT_NE(std::string::npos, line.find("first line"));
}

}  // namespace
}  // namespace logfile
