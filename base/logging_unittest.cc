/*
 * Drives the logger and compares what lands in a log file and in a captured standard error. The
 * fixture redirects the standard error descriptor to a file; each test then picks a destination,
 * writes lines and reads the files back. TearDown closes the log and restores the defaults,
 * because the settings are process-wide and would carry over into the next test. Parts that vary
 * from run to run, such as the time, are checked against a digit pattern. Reading straight after
 * writing works because a message flushes its outputs when it is destroyed.
 */
#include "base/logging.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/platform_thread.h"
#include "base/test/scoped_test_dir.h"
#include "base/test/thread_test_util.h"

namespace logging {
namespace {

// A file that does not exist reads as empty text, so tests can ask for the log file even when the
// chosen destination never created one.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

// A final newline does not start another entry: "a\nb\n" gives two lines.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

// Whole-text match where '#' stands for one digit and '%' for one or more
// digits; every other pattern character stands for itself.
bool Matches(const std::string& text, const std::string& pattern) {
  // Index of the next unread character. For "(12)" against "(%)" it goes to 1, then past both
  // digits to 3, then to 4, the end. '%' takes the whole run of digits and never gives one back,
  // so a digit symbol right after it cannot match.
  size_t t = 0;
  for (char p : pattern) {
    if (p == '#' || p == '%') {
      if (t == text.size() || !isdigit(static_cast<unsigned char>(text[t])))
        return false;
      ++t;
      while (p == '%' && t < text.size() &&
             isdigit(static_cast<unsigned char>(text[t]))) {
        ++t;
      }
    } else if (t == text.size() || text[t++] != p) {
      return false;
    }
  }
  return t == text.size();
}

// Has to follow the field widths that LogMessage::Init writes. It checks the shape, not the time
// itself.
constexpr char kTimestamp[] = "##/##/#### ##:##:##:";

// Gives each test a fresh folder, catches what reaches standard error and
// puts the settings back afterwards.
class LoggingTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(temp_dir_.path().empty());
    dir_ = temp_dir_.path();
    log_path_ = dir_ + "/test.log";
    stderr_path_ = dir_ + "/stderr.txt";
    // Text still buffered belongs to the real standard error, so it goes out before the descriptor
    // is switched.
    fflush(stderr);
    // This duplicate is what TearDown uses to bring the real standard error back.
    saved_stderr_ = dup(STDERR_FILENO);
    int capture = open(stderr_path_.c_str(),
                       O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    ASSERT_LE(0, capture);
    // The logger keeps writing to the same FILE; just the descriptor beneath it now leads to the
    // capture file.
    dup2(capture, STDERR_FILENO);
    close(capture);
  }

  void TearDown() override {
    // LOG_NONE closes the log file but returns before the name is looked at, so the old path stays
    // stored. No line reopens it while the destination has no file.
    BaseInitLoggingImpl_built_with_NDEBUG(
        nullptr, LOG_NONE, LOCK_WITH_LOCK_IMPL, APPEND_TO_OLD_LOG_FILE);
    SetMinLogLevel(0);
    EnableLogProcessAndThread(false);
    EnableLogTimestamp(true);
    EnableLogTickCount(false);
    // Captured text must leave the buffer before the switch, or it would come out on the real
    // standard error.
    fflush(stderr);
    dup2(saved_stderr_, STDERR_FILENO);
    close(saved_stderr_);
  }

  // Asks for the same lock as TearDown, since the first choice made in the process stands for
  // later tests too.
  void SetUpFile(LoggingDestination destination,
                 OldFileDeletionState old_file = DELETE_OLD_LOG_FILE) {
    BaseInitLoggingImpl_built_with_NDEBUG(log_path_.c_str(), destination,
                                          LOCK_WITH_LOCK_IMPL, old_file);
  }

  // Returns what was captured since SetUp, so a test interested in one step has to cut off the
  // earlier part.
  std::string Stderr() {
    fflush(stderr);
    return ReadFile(stderr_path_);
  }
  std::string LogFile() { return ReadFile(log_path_); }

  base::test::ScopedTestDir temp_dir_;
  std::string dir_;
  std::string log_path_;
  std::string stderr_path_;
  int saved_stderr_ = -1;
};

TEST_F(LoggingTest, LinePrefix) {
  SetUpFile(LOG_ONLY_TO_FILE);
  EnableLogProcessAndThread(true);
  LOG(INFO) << "hello " << 42;
  // The source line is left to '%'. The identifiers are exact, as LOG runs on the thread that
  // builds this pattern.
  std::string expected =
      std::string(kTimestamp) + "INFO:logging_unittest.cc(%):[" +
      std::to_string(getpid()) + ":" +
      std::to_string(PlatformThread::CurrentId()) + "] hello 42\n";
  EXPECT_TRUE(Matches(LogFile(), expected)) << LogFile();
}

TEST_F(LoggingTest, PrefixFields) {
  const std::string pid = std::to_string(getpid());
  const std::string tid = std::to_string(PlatformThread::CurrentId());
  struct Case {
    const char* file;
    bool timestamp;
    bool tickcount;
    bool process_id;
    bool thread_id;
    std::string expected;  // a pattern for Matches
  } cases[] = {
      {"/src/base/a.cc", false, false, false, false, "INFO:a.cc(7):[] x"},
      {"C:\\src\\b.mm", false, false, false, false, "INFO:b.mm(7):[] x"},
      {"plain.cc", false, false, false, false, "INFO:plain.cc(7):[] x"},
      // The last "/" wins over any backslash.
      {"a/b\\c.cc", false, false, false, false, "INFO:b\\c.cc(7):[] x"},
      {"a.cc", false, false, true, false, "INFO:a.cc(7):[" + pid + "] x"},
      {"a.cc", false, false, false, true, "INFO:a.cc(7):[" + tid + "] x"},
      {"a.cc", false, false, true, true,
       "INFO:a.cc(7):[" + pid + ":" + tid + "] x"},
      {"a.cc", false, true, false, false, "%:INFO:a.cc(7):[] x"},
      {"a.cc", true, true, false, false,
       std::string(kTimestamp) + "%:INFO:a.cc(7):[] x"},
  };
  SetUpFile(LOG_ONLY_TO_FILE);
  for (const Case& c : cases) {
    EnableLogTimestamp(c.timestamp);
    EnableLogTickCount(c.tickcount);
    // Set directly, because EnableLogProcessAndThread switches both together and could not produce
    // the mixed cases.
    log_process_id = c.process_id;
    log_thread_id = c.thread_id;
    // The prefix is built from the settings just made, and the temporary writes its line at the
    // end of this statement, before the next case changes them.
    LogMessage(c.file, 7, INFO).stream() << "x";
  }
  std::vector<std::string> lines = Lines(LogFile());
  // Lines and cases are paired by position below, so a differing count has to end the test here.
  ASSERT_EQ(std::size(cases), lines.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_TRUE(Matches(lines[i], cases[i].expected))
        << lines[i] << " against " << cases[i].expected;
  }
}

TEST_F(LoggingTest, DestinationAndSeverityChooseOutputs) {
  struct Case {
    LoggingDestination destination;
    int severity;
    bool to_stderr;
    bool to_file;
  } cases[] = {
      {LOG_NONE, INFO, false, false},
      {LOG_NONE, WARNING, false, false},
      {LOG_NONE, ERROR, true, false},
      {LOG_NONE, FATAL, true, false},
      {LOG_ONLY_TO_FILE, INFO, false, true},
      {LOG_ONLY_TO_FILE, ERROR_REPORT, true, true},
      {LOG_ONLY_TO_STDERR, INFO, true, false},
      {LOG_ONLY_TO_STDERR, ERROR, true, false},
      {LOG_TO_BOTH_FILE_AND_STDERR, WARNING, true, true},
      {LOG_TO_BOTH_FILE_AND_STDERR, FATAL, true, true},
  };
  for (const Case& c : cases) {
    SetUpFile(c.destination);
    // The capture file grows from case to case, so this case's output is what follows the present
    // length.
    size_t stderr_before = Stderr().size();
    LogMessage("a.cc", 1, c.severity).stream() << "text";
    // The ":a.cc" tail keeps ERROR from being found in a line that says ERROR_REPORT.
    std::string line = std::string(log_severity_names[c.severity]) + ":a.cc";
    std::string err = Stderr().substr(stderr_before);
    EXPECT_EQ(c.to_stderr, err.find(line) != std::string::npos)
        << c.destination << " " << c.severity << ": " << err;
    // DELETE_OLD_LOG_FILE leaves only this case's line in the file.
    EXPECT_EQ(c.to_file, LogFile().find(line) != std::string::npos)
        << c.destination << " " << c.severity;
  }
}

// Counts evaluations and returns the new count, so the first call gives 1.
int Touch(int* evaluations) {
  return ++*evaluations;
}

TEST_F(LoggingTest, BelowMinimumNothingIsBuiltOrWritten) {
  SetUpFile(LOG_TO_BOTH_FILE_AND_STDERR);
  SetMinLogLevel(ERROR_REPORT);
  int evaluations = 0;
  // ERROR (2) is below ERROR_REPORT (3), so the macro skips Touch. The direct message below does
  // build its text, and its destructor drops it.
  LOG(ERROR) << Touch(&evaluations);
  LogMessage("a.cc", 1, ERROR).stream() << "direct";
  EXPECT_EQ(0, evaluations);

  SetMinLogLevel(FATAL + 1);
  // The first Touch returns 1, so the condition fails, but FATAL (4) is below the level of 5 and
  // the streamed Touch is skipped. That leaves one evaluation.
  CHECK(Touch(&evaluations) == 0) << Touch(&evaluations);
  EXPECT_EQ(1, evaluations);

  EXPECT_EQ("", LogFile());
  EXPECT_EQ("", Stderr());

  SetMinLogLevel(ERROR_REPORT);
  // A severity equal to the minimum is written, which takes the count from 1 to 2.
  LOG(ERROR_REPORT) << Touch(&evaluations);
  EXPECT_EQ(2, evaluations);
  EXPECT_NE(std::string::npos, LogFile().find("ERROR_REPORT:"));
}

TEST_F(LoggingTest, FailedCheckWritesFatalAndGoesOn) {
  SetUpFile(LOG_ONLY_TO_FILE);
  EnableLogTimestamp(false);
  int evaluations = 0;
  bool reached = false;
  // The CHECK has to stay on the very next line, or the expected line number no longer fits.
  const int check_line = __LINE__ + 1;
  CHECK(Touch(&evaluations) == 2) << "Attempting " << 1;
  reached = true;
  // This call brings the count to 2, so the condition holds and nothing is written.
  CHECK(Touch(&evaluations) == 2) << "not written";
  EXPECT_TRUE(reached);
  EXPECT_EQ(2, evaluations);
  std::string expected_line = "FATAL:logging_unittest.cc(" +
                              std::to_string(check_line) +
                              "):[] Check failed: Touch(&evaluations) == 2. "
                              "Attempting 1\n";
  EXPECT_EQ(expected_line, LogFile());
  // FATAL is copied to standard error although the destination is the file alone.
  EXPECT_NE(std::string::npos, Stderr().find("Check failed: "));
}

TEST_F(LoggingTest, SeverityOutOfRangeIsClamped) {
  SetUpFile(LOG_ONLY_TO_FILE);
  EnableLogTimestamp(false);
  // Without clamping, -3 would lie below the minimum level of 0 and the line would be dropped.
  LogMessage("a.cc", 1, -3).stream() << "low";
  LogMessage("a.cc", 2, 1000).stream() << "high";
  EXPECT_EQ("INFO:a.cc(1):[] low\nFATAL:a.cc(2):[] high\n", LogFile());
}

// Both character types through the va_list constructors.
template <typename Char>
void FormatThroughVaList(const Char* format, ...) {
  // kVaList selects the constructors that take a va_list; they read args before va_end ends it.
  va_list args;
  va_start(args, format);
  { LogMessage("a.cc", 1, INFO, kVaList, format, args); }
  va_end(args);
}

TEST_F(LoggingTest, FormattedTextIsCutAt1023Units) {
  SetUpFile(LOG_ONLY_TO_FILE);
  EnableLogTimestamp(false);
  const std::string long_text(2000, 'y');
  const std::wstring long_wide(2000, L'w');
  { LogMessage("a.cc", 1, INFO, "%d %s", 3, "items"); }
  { LogMessage("a.cc", 1, INFO, L"%d %ls", 3, L"caf\u00e9"); }
  FormatThroughVaList("%s", long_text.c_str());
  FormatThroughVaList(L"%ls", long_wide.c_str());
  LOG(INFO) << L"\u20ac" << 1;
  // A literal 0 is an int here, not a null va_list.
  { LogMessage("a.cc", 1, INFO, "%d", 0); }
  { LogMessage("a.cc", 1, INFO, L"%d", 0); }
  std::vector<std::string> lines = Lines(LogFile());
  ASSERT_EQ(7u, lines.size());
  EXPECT_EQ("INFO:a.cc(1):[] 3 items", lines[0]);
  // One wide unit, U+00E9, becomes two bytes in UTF-8.
  EXPECT_EQ("INFO:a.cc(1):[] 3 caf\xC3\xA9", lines[1]);
  EXPECT_EQ("INFO:a.cc(1):[] " + std::string(1023, 'y'), lines[2]);
  EXPECT_EQ("INFO:a.cc(1):[] " + std::string(1023, 'w'), lines[3]);
  // The literal is split because a 1 directly after \xAC would be read as part of the escape. This
  // line came from LOG and carries the real file name and line number, so just the text after "] "
  // is compared.
  EXPECT_EQ(
      "\xE2\x82\xAC"
      "1",
      lines[4].substr(lines[4].find("] ") + 2));
  EXPECT_EQ("INFO:a.cc(1):[] 0", lines[5]);
  EXPECT_EQ("INFO:a.cc(1):[] 0", lines[6]);
}

TEST_F(LoggingTest, FileThatCannotBeOpenedIsRetriedByEachLine) {
  const std::string later_dir = dir_ + "/later";
  log_path_ = later_dir + "/test.log";
  // The folder does not exist yet, so opening fails here and again for the first line, whose text
  // is not kept for later.
  SetUpFile(LOG_ONLY_TO_FILE);
  LOG(INFO) << "lost";
  ASSERT_TRUE(std::filesystem::create_directory(later_dir));
  // No new set-up is needed: the destructor opens the file now that the folder is there.
  LOG(INFO) << "kept";
  std::string content = LogFile();
  EXPECT_EQ(std::string::npos, content.find("lost"));
  EXPECT_NE(std::string::npos, content.find("kept"));
}

TEST_F(LoggingTest, SetUpAgainSwitchesOutputs) {
  SetUpFile(LOG_ONLY_TO_FILE);
  LOG(INFO) << "first";
  // Stderr only: the file is closed and gets nothing more.
  SetUpFile(LOG_ONLY_TO_STDERR);
  LOG(INFO) << "second";
  // No file name: no file copy, and the earlier file is not reopened.
  BaseInitLoggingImpl_built_with_NDEBUG(nullptr, LOG_TO_BOTH_FILE_AND_STDERR,
                                        LOCK_WITH_LOCK_IMPL,
                                        DELETE_OLD_LOG_FILE);
  LOG(INFO) << "third";
  std::string file = LogFile();
  std::string err = Stderr();
  // "first" survives although both later set-ups passed DELETE_OLD_LOG_FILE, because without a
  // file destination or a name set-up returns before deleting.
  EXPECT_NE(std::string::npos, file.find("first"));
  EXPECT_EQ(std::string::npos, file.find("second"));
  EXPECT_EQ(std::string::npos, file.find("third"));
  EXPECT_EQ(std::string::npos, err.find("first"));
  EXPECT_NE(std::string::npos, err.find("second"));
  EXPECT_NE(std::string::npos, err.find("third"));
}

TEST_F(LoggingTest, OldFileIsDeletedOrAppendedTo) {
  SetUpFile(LOG_ONLY_TO_FILE);
  LOG(INFO) << "old";
  SetUpFile(LOG_ONLY_TO_FILE, APPEND_TO_OLD_LOG_FILE);
  LOG(INFO) << "appended";
  EXPECT_EQ(2u, Lines(LogFile()).size());
  SetUpFile(LOG_ONLY_TO_FILE, DELETE_OLD_LOG_FILE);
  LOG(INFO) << "fresh";
  std::vector<std::string> lines = Lines(LogFile());
  ASSERT_EQ(1u, lines.size());
  EXPECT_NE(std::string::npos, lines[0].find("fresh"));
}

using LoggingThreadsTest = LoggingTest;

TEST_F(LoggingThreadsTest, LinesFromThreadsStayWhole) {
  // At most 10, since '#' in the pattern below matches a single digit of the thread number.
  constexpr int kThreads = 8;
  constexpr int kLines = 10000;
  SetUpFile(LOG_ONLY_TO_FILE);
  // Settings are made before the threads start because lines read them without a lock.
  EnableLogProcessAndThread(true);
  ASSERT_TRUE(base::test::RunOnThreads(kThreads, [](int thread) {
    for (int i = 0; i < kLines; ++i)
      LOG(INFO) << "thread " << thread << " line " << i;
  }));
  std::vector<std::string> lines = Lines(LogFile());
  // 8 threads with 10000 lines each give 80000; a lost line would lower the count, and a torn one
  // would fail the pattern.
  ASSERT_EQ(static_cast<size_t>(kThreads * kLines), lines.size());
  const std::string whole = std::string(kTimestamp) +
                            "INFO:logging_unittest.cc(%):[%:%] thread # line %";
  // The index expected next from each thread. Starting at 0 and stepping by one also exposes a
  // missing or repeated line.
  std::vector<int> next_line(kThreads, 0);
  for (const std::string& line : lines) {
    ASSERT_TRUE(Matches(line, whole)) << line;
    int thread = 0;
    int index = 0;
    // Matches has already proved that the marker is present, so find returns a real position.
    ASSERT_EQ(2, sscanf(line.c_str() + line.find("] thread "),
                        "] thread %d line %d", &thread, &index));
    // Each thread's own lines keep their order.
    ASSERT_EQ(next_line[thread]++, index) << line;
  }
}

}  // namespace
}  // namespace logging
