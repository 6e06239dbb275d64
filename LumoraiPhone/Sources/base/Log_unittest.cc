#include "LumoraiPhone/Sources/base/Log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/logging.h"
#include "base/test/scoped_log_capture.h"

namespace phone {
namespace {

TEST(LogTest, LevelsChooseTheSeverity) {
  const struct {
    int level;
    const char* expected;  // the line after its time stamp, "" for none
  } kCases[] = {
      {0, ""},
      {1, "INFO:DataSender.m(12):[] 10.0.0.2:5000"},
      {2, "WARNING:DataSender.m(12):[] 10.0.0.2:5000"},
      {3, "ERROR:DataSender.m(12):[] 10.0.0.2:5000"},
      {4, "FATAL:DataSender.m(12):[] 10.0.0.2:5000"},
      {5, "FATAL:Log.cc(48):[] Unknown log severity"},
      {-1, "FATAL:Log.cc(48):[] Unknown log severity"},
  };
  logging::EnableLogTimestamp(false);
  for (const auto& c : kCases) {
    base::test::ScopedLogCapture capture;
    Log(c.level, "connect", 12, "transport/iphone/DataSender.m", "%s:%d",
        "10.0.0.2", 5000);
    const std::vector<std::string> lines = capture.Lines();
    EXPECT_EQ(c.expected, lines.empty() ? "" : lines[0]) << c.level;
    EXPECT_LE(lines.size(), 1u);
  }
  // The setting outlives the test, so it is turned back on; EXPECT failures do not return early
  // and skip this.
  logging::EnableLogTimestamp(true);
}

}  // namespace
}  // namespace phone
