/*
 * Runs the real controller against a loopback HTTP server and a headless toolkit, with real files
 * in the home's library folder. The fixture lays out reports and logs that should and should not
 * be picked up, and Make() builds a controller with known phone details. One test follows a
 * successful request from the raw upload bytes to the opened form, one checks that failed uploads
 * open nothing, and the last calls the address builder directly without any transfer.
 */
#include "LumoraMac/Sources/SupportRequestController.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "base/file_path.h"
#include "base/file_util.h"
#include "base/logfile.h"
#include "gtest/gtest.h"
#include "lumora_build_config.h"
#include "platform/appkit/headless/headless_toolkit.h"
#include "tests/http/gzip_body.h"
#include "tests/http/loopback_http_server.h"

namespace {

// Repeats the controller's own constant, so a change there must be made here too.
constexpr char kBoundary[] = "LumoraForMacOSX-jfhyxmsk467df";

// The temporary stream closes at the end of the statement, so the text is in the file before the
// controller reads it.
void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// The names and contents of a tar archive's entries, in order.
std::vector<std::pair<std::string, std::string>> TarEntries(
    const std::string& tar) {
  std::vector<std::pair<std::string, std::string>> entries;
  // Stops at the first block that begins with a zero byte, which is the archive's end mark, or
  // when less than a whole header is left.
  for (size_t at = 0; at + 512 <= tar.size() && tar[at];) {
    const std::string name(tar.c_str() + at);
    // The size field holds 11 octal digits: the 9 bytes of "crash one" are written as 00000000011.
    const size_t size = std::stoul(tar.substr(at + 124, 11), nullptr, 8);
    entries.emplace_back(name, tar.substr(at + 512, size));
    // Steps over the header and the data rounded up to whole blocks: 9 bytes move on by 512 + 512,
    // an empty file by 512 alone.
    at += 512 + (size + 511) / 512 * 512;
  }
  return entries;
}

// The query's "key=value" pairs.
std::set<std::string> QueryPairs(const std::string& url) {
  std::set<std::string> pairs;
  // Without a question mark find() gives npos, and adding 1 wraps to 0, so the whole text is taken
  // as the query.
  std::string query = url.substr(url.find('?') + 1);
  size_t begin = 0;
  // The last pair sets begin to one past the size, which ends the loop. An empty query still
  // yields one empty pair, which matters when pairs are counted.
  while (begin <= query.size()) {
    size_t end = query.find('&', begin);
    if (end == std::string::npos)
      end = query.size();
    pairs.insert(query.substr(begin, end - begin));
    begin = end + 1;
  }
  return pairs;
}

// Crash reports of this program and another's, and two earlier logs, in
// the test's home.
class SupportRequestTest : public ::testing::Test {
 protected:
  SupportRequestTest() {
    FilePath library;
    file_util::GetUserLibraryDir(&library);
    const FilePath reports = library.Append("Logs/DiagnosticReports");
    // The constructor runs for each test, so reports left by an earlier one are removed first; the
    // upload test compares the exact list of entries.
    file_util::Delete(reports, true);
    // Making the subfolder also brings back the reports folder just deleted, which WriteFile would
    // not create.
    file_util::CreateDirectory(reports.Append("Retired"));
    WriteFile(
        reports.Append(std::string(LUMORA_HOST_NAME) + "_1.crash").value(),
        "crash one");
    // These two files each miss one half of the pattern: this one has the wrong name, the next the
    // wrong ending.
    WriteFile(reports.Append("Other_1.crash").value(), "not ours");
    WriteFile(reports.Append(std::string(LUMORA_HOST_NAME) + "_2.txt").value(),
              "not a report");
    // The log list is the process's own: made once.
    static bool logs_made = false;
    // The static flag outlives the fixture objects, so logfile::Init runs for the first test only.
    if (!logs_made) {
      logs_made = true;
      const FilePath logs =
          library.Append("Logs/SupportTest-" + std::to_string(getpid()));
      file_util::CreateDirectory(logs);
      WriteFile(logs.Append("Lumora-iPhone-2026.01.01-00.00.00.log").value(),
                "old log");
      logfile::Init(logs.value().c_str(), 10, "Lumora-iPhone");
      // Opening the file for writing truncates it, so the current log holds exactly this text at
      // that point.
      WriteFile(logfile::GetCurrentLogFile(), "this run");
    }
  }

  std::unique_ptr<SupportRequestController> Make(const std::string& host) {
    auto controller =
        std::make_unique<SupportRequestController>(&toolkit_, host);
    // The comma here and the spaces in the system name are there to be escaped in the form's
    // address.
    controller->setClientPlatform("iPhone3,1");
    controller->setClientSystem("iPhone OS v4.2.1");
    return controller;
  }

  // The controller keeps a pointer to the toolkit's workspace; as a fixture member the toolkit
  // outlives the controllers made inside the tests.
  appkit::HeadlessToolkit toolkit_;
  http_test::LoopbackHttpServer server_;
};

TEST_F(SupportRequestTest, UploadsTheArchiveAndOpensTheForm) {
  // The line end must be trimmed from the answer, since the form is expected to carry ID-42 alone.
  server_.SetAnswer(200, "ID-42\n");
  auto controller = Make(server_.base_url());
  controller->run();

  ASSERT_EQ(server_.received().size(), 1u);
  // A copy that must stay in scope, because request and body below are references into it.
  const auto requests = server_.received();
  const auto& request = requests[0];
  EXPECT_EQ(request.head.find("POST /en/support_device/logs_uploader.php "),
            0u);
  EXPECT_NE(request.head.find(std::string("Content-Type: multipart/form-data; "
                                          "boundary=") +
                              kBoundary + "\r\n"),
            std::string::npos);
  EXPECT_NE(request.head.find("Content-Transfer-Encoding: binary\r\n"),
            std::string::npos);
  EXPECT_NE(request.head.find("Content-Length: " +
                              std::to_string(request.body.size()) + "\r\n"),
            std::string::npos);

  // The part head, the archive, the closing line.
  const std::string& body = request.body;
  // The first blank line closes the part's head; the 4 skips its own characters, so head_end is
  // the archive's first byte.
  const size_t head_end = body.find("\r\n\r\n") + 4;
  const std::string before = std::string("--") + kBoundary +
                             "\r\nContent-Disposition: form-data; "
                             "name=\"userfile\"; filename=\"LumoraMacOSX_";
  const std::string after = ".tar.gz\"\r\nContent-Type: gzip\r\n\r\n";
  // The 17 is the length of the time stamp: 10 for the date, 1 for the underscore, 6 for the time.
  // Asserting the total first makes the fixed offsets below valid.
  ASSERT_EQ(head_end, before.size() + 17 + after.size()) << body;
  EXPECT_EQ(body.substr(0, before.size()), before);
  EXPECT_EQ(body.substr(before.size() + 17, after.size()), after);
  // yyyy-MM-dd_HHmmss
  const std::string stamp = body.substr(before.size(), 17);
  // The '9' stands for any digit; positions 4 and 7 want a dash and position 10 an underscore.
  for (size_t k = 0; k < stamp.size(); ++k) {
    const char wanted = k == 4 || k == 7 ? '-' : k == 10 ? '_' : '9';
    EXPECT_TRUE(wanted == '9' ? std::isdigit(stamp[k]) != 0
                              : stamp[k] == wanted)
        << stamp;
  }
  const std::string tail = std::string("\r\n--") + kBoundary + "--\r\n";
  ASSERT_TRUE(body.ends_with(tail));
  const std::string archive =
      body.substr(head_end, body.size() - tail.size() - head_end);
  const auto entries = TarEntries(http_test::Gunzip(archive));
  // Exact contents and order: the report, the older log, then this run's. The foreign report and
  // the .txt file must be absent.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {std::string(LUMORA_HOST_NAME) + "_1.crash", "crash one"},
      {"Lumora-iPhone-2026.01.01-00.00.00.log", "old log"},
      {FilePath(logfile::GetCurrentLogFile()).BaseName().value(), "this run"},
  };
  EXPECT_EQ(entries, expected);

  ASSERT_EQ(toolkit_.headless_workspace().opened().size(), 1u);
  const std::string url = toolkit_.headless_workspace().opened()[0];
  EXPECT_EQ(url.find("url " + server_.base_url() + "/en/support/support.php?"),
            0u);
  EXPECT_EQ(QueryPairs(url).count("userfile=ID-42"), 1u);
  // Each update records its number and then its text, if it has one; 10, 40 and 95 come without
  // text.
  EXPECT_EQ(toolkit_.progress_window()->steps(),
            (std::vector<std::string>{"0", "Collecting data...", "10", "30",
                                      "Compressing...", "40", "70",
                                      "Sending...", "95", "100", "Done"}));
  EXPECT_FALSE(toolkit_.progress_window()->IsVisible());
}

TEST_F(SupportRequestTest, FailedUploadsOpenNoForm) {
  // Each case breaks one condition: no identifier, a failed status despite a usable identifier,
  // and an identifier that is too long.
  const struct {
    const char* name;
    int status;
    std::string body;
  } cases[] = {
      {"empty body", 200, ""},
      {"server error", 500, "ID-42"},
      {"an error page for an identifier", 200, std::string(2000, 'x')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server_.SetAnswer(c.status, c.body);
    auto controller = Make(server_.base_url());
    controller->run();
    EXPECT_TRUE(toolkit_.headless_workspace().opened().empty());
    EXPECT_EQ(toolkit_.progress_window()->steps().back(), "Done");
  }
  // Nobody listening.
  auto refused = Make("http://127.0.0.1:1");
  // No answer arrives at all here, and the request must still run to "Done" and return.
  refused->run();
  EXPECT_TRUE(toolkit_.headless_workspace().opened().empty());
  EXPECT_EQ(toolkit_.progress_window()->steps().back(), "Done");
}

TEST_F(SupportRequestTest, FormCarriesTheDetailsThatAreKnown) {
  auto controller = Make("https://support.example");
  const std::string version = std::string("version=") + LUMORA_HOST_VERSION;
  std::set<std::string> pairs = QueryPairs(controller->supportFormURL("ID-1"));
  for (const std::string& pair : {std::string("form=lumora_iphone"), version,
                                  std::string("device=iPhone3%2C1"),
                                  std::string("device_os=iPhone%20OS%20v4.2.1"),
                                  std::string("userfile=ID-1")}) {
    EXPECT_EQ(pairs.count(pair), 1u) << pair;
  }
  EXPECT_EQ(pairs.size(), 6u);  // and "windows"

  controller->setClientPlatform("");
  controller->setClientSystem("");
  // With the phone's details and the identifier empty, only form, version and windows remain.
  pairs = QueryPairs(controller->supportFormURL(""));
  EXPECT_EQ(pairs.size(), 3u);
  EXPECT_EQ(pairs.count("form=lumora_iphone"), 1u);
  EXPECT_EQ(pairs.count(version), 1u);
}

}  // namespace
