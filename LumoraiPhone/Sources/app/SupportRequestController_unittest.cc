/*
 * Drives SupportRequestController against a local HTTP server and checks the upload it sends and
 * the form URL it hands to its delegate. SetUp builds a log folder and a temporary folder; Run
 * shows the screen and spins the run loop until a URL arrives; FormPrefix and ExpectedContent
 * compute what the results are compared with. The inputs reach the controller through process-wide
 * state: TMPDIR, the logfile module, the settings and the bundle info. A test that wants other
 * values must therefore set them after SetUp and before Run.
 */
#include "LumoraiPhone/Sources/app/SupportRequestController.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "LumoraiPhone/Sources/Settings.h"
#include "base/file_util.h"
#include "base/logfile.h"
#include "base/url_query.h"
#include "platform/cf/run_loop.h"
#include "platform/cf/test_util.h"
#include "platform/defaults/user_defaults.h"
#include "platform/device/device.h"
#include "platform/uikit/bundle.h"
#include "tests/http/gzip_body.h"
#include "tests/http/loopback_http_server.h"

namespace phone {
namespace {

// Must equal the boundary the controller sends. The tests look for it in the header and the body,
// and one of them computes an offset from its length.
constexpr char kBoundary[] = "LumoraForiPhone-jfhyxmsk467df";

// The name stands between two rules of 70 '=' signs. Since `line` begins with a line break of its
// own, the name is followed by an empty line, and the data starts right after the second rule.
std::string Block(const std::string& name, const std::string& data) {
  const std::string line = "\n" + std::string(70, '=') + "\n";
  return line + name + "\n" + line + data;
}

bool IsEmptyFolder(const std::string& path) {
  std::vector<std::string> files;
  logfile::EnumerateAllFiles(path, "*", files);
  return files.empty();
}

// Records the URLs instead of opening them, so a test can wait for the first one and compare it.
class Delegate : public SupportRequestControllerDelegate {
 public:
  bool supportRequestControllerShouldOpenURL(SupportRequestController*,
                                             const std::string& url) override {
    urls.push_back(url);
    return false;
  }
  std::vector<std::string> urls;
};

// Three logs, the current one last, in a log folder and a temporary folder
// of the test's own.
class SupportRequestTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The process id keeps test processes that run at the same time from sharing one defaults
    // file, which TearDownTestSuite deletes.
    defaults::UserDefaults::SetStandardProgram("support_test_" +
                                               std::to_string(getpid()));
    // FormPrefix repeats this version in the expected URL, so the two must change together.
    uikit::SetBundleInfo({{"CFBundleVersion", "2.0.1"}});
  }
  static void TearDownTestSuite() {
    unlink(defaults::UserDefaults::Standard().path().c_str());
  }

  void SetUp() override {
    // mkdtemp replaces the X's in place, so this has to be a writable array and not a pointer to a
    // literal.
    char folder[] = "/tmp/support_test_XXXXXX";
    root_ = mkdtemp(folder);
    logs_ = root_ + "/Logs";
    temp_ = root_ + "/tmp";
    mkdir(logs_.c_str(), 0700);
    mkdir(temp_.c_str(), 0700);
    setenv("TMPDIR", temp_.c_str(), 1);
    // The later log is written before the earlier one, while ExpectedContent wants them by date,
    // so an upload in order of creation would fail the comparison.
    Write(logs_ + "/Lumora-iPhone-2026.01.02-10.00.00.log", "second\n");
    Write(logs_ + "/Lumora-iPhone-2026.01.01-10.00.00.log", "first\n");
    // Init has to come before GetCurrentLogFile, whose path the next step fills with known text.
    logfile::Init(logs_.c_str(), 10, "Lumora-iPhone");
    Write(logfile::GetCurrentLogFile(), "current & last\n");
    // FormQuery stores desktop info in the settings. Left there, it would add a "windows"
    // parameter that FormPrefix does not expect.
    Settings::removeObjectForKey(kSettingDesktopAppInfo);
  }
  void TearDown() override {
    unsetenv("TMPDIR");
    std::filesystem::remove_all(root_);
  }

  // Replaces what the file held. The temporary stream is flushed and closed at the end of the
  // statement, so the file is complete on return.
  static void Write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }

  // The current log's name is not fixed, so it is asked of logfile and cut down to its last path
  // component, the form in which the archive shows names.
  std::string ExpectedContent() const {
    const std::string current =
        FilePath(logfile::GetCurrentLogFile()).BaseName().value();
    return Block("Lumora-iPhone-2026.01.01-10.00.00.log", "first\n") +
           Block("Lumora-iPhone-2026.01.02-10.00.00.log", "second\n") +
           Block(current, "current & last\n");
  }

  // Shows the screen and runs the loop until it opened the form.
  std::string Run(const std::string& web_host) {
    auto controller = std::make_shared<SupportRequestController>(web_host);
    Delegate delegate;
    controller->setDelegate(&delegate);
    uikit::Transition(nullptr, controller.get(), false);
    EXPECT_TRUE(cf::RunUntil(
        cf::RunLoop::Current(), [&] { return !delegate.urls.empty(); }, 60));
    // These are EXPECTs because gtest's ASSERT macros need a function that returns void.
    EXPECT_EQ("Done", controller->label()->text());
    EXPECT_EQ(1.0f, controller->progressView()->progress());
    // Looks at temp_ even when a test has pointed TMPDIR elsewhere; such a test has to check its
    // own folder.
    EXPECT_TRUE(IsEmptyFolder(temp_)) << "a temporary file was left behind";
    // After a timeout there is no URL to index. The empty string then fails the caller's
    // comparison.
    return delegate.urls.empty() ? "" : delegate.urls[0];
  }

  // With files limited to `bytes`: true when nothing was sent and the form
  // has no "userfile".
  bool UploadWithFileSizeLimit(rlim_t bytes) {
    // By default this signal ends the process when a write passes the limit. Ignored, it lets the
    // write fail with an error the controller can handle.
    signal(SIGXFSZ, SIG_IGN);
    // The hard limit is lowered too, and an ordinary process cannot raise it again, so this may
    // only be called in a process that is about to end.
    const rlimit limit = {bytes, bytes};
    setrlimit(RLIMIT_FSIZE, &limit);
    server_.SetAnswer(200, "abc.gz");
    // Run must come first, since the other operands look at what it caused. HasFailure folds Run's
    // own EXPECTs into the result, because the parent process sees only the exit code.
    return Run(server_.base_url()) == FormPrefix(server_.base_url()) &&
           server_.received().empty() && !HasFailure();
  }

  // System name and version are joined by a space before escaping, so the space is escaped with
  // them.
  std::string FormPrefix(const std::string& web_host) const {
    return web_host + "/en/support/lumora_iphone.php?version=2.0.1&device_os=" +
           URLEncodedString(device::SystemName() + " " +
                            device::SystemVersion());
  }

  std::string root_;
  std::string logs_;
  std::string temp_;
  // gtest builds a new fixture for each test, so the list of received requests starts empty.
  http_test::LoopbackHttpServer server_;
};

// The upload is the multipart body byte for byte around one gzip stream of
// the three logs in order, sent with exactly the form's headers; the
// server's answer becomes the form's "userfile".
TEST_F(SupportRequestTest, UploadsTheLogsAndOpensTheForm) {
  server_.SetAnswer(200, "abc.gz");
  const std::string url = Run(server_.base_url());
  EXPECT_EQ(FormPrefix(server_.base_url()) + "&userfile=abc.gz", url);

  const auto received = server_.received();
  ASSERT_EQ(1u, received.size());
  const std::string& head = received[0].head;
  const std::string& body = received[0].body;
  EXPECT_EQ(0u, head.find("POST /en/support_device/logs_uploader.php "));
  // The line breaks on both sides make each search match a whole header line and not a part of a
  // longer one.
  for (const std::string& header :
       {std::string("Content-Type: multipart/form-data; boundary=") + kBoundary,
        std::string("Content-Transfer-Encoding: binary"),
        "Content-Length: " + std::to_string(body.size())})
    EXPECT_NE(std::string::npos, head.find("\r\n" + header + "\r\n")) << header;
  // The first and the last occurrence being the same place proves that the header is sent once.
  EXPECT_EQ(head.find("Content-Length"), head.rfind("Content-Length"));

  // Only the folder of the file name is known, so the check stops at the slash, and the gzip data
  // is located by the type line that follows the name.
  const std::string start = std::string("--") + kBoundary +
                            "\r\nContent-Disposition: form-data; "
                            "name=\"userfile\"; filename=\"" +
                            temp_ + "/";
  ASSERT_EQ(0u, body.find(start));
  const std::string type = "\"\r\nContent-Type: gzip\r\n\r\n";
  const size_t data = body.find(type) + type.size();
  const std::string end = std::string("\r\n--") + kBoundary + "--\r\n";
  // Keeps the unsigned subtraction below from wrapping round when the body is too short.
  ASSERT_GT(body.size(), data + end.size());
  EXPECT_EQ(end, body.substr(body.size() - end.size()));
  EXPECT_EQ(ExpectedContent(), http_test::Gunzip(body.substr(
                                   data, body.size() - end.size() - data)));
}

// A log that cannot be read keeps its header block and adds no bytes.
TEST_F(SupportRequestTest, UnreadableLogKeepsItsHeader) {
  const std::string second = logs_ + "/Lumora-iPhone-2026.01.02-10.00.00.log";
  // The file goes after SetUp has called logfile::Init, yet its name is still expected in the
  // archive, so the names cannot come from a folder listing made at upload time.
  unlink(second.c_str());
  server_.SetAnswer(200, "abc.gz");
  Run(server_.base_url());
  const auto received = server_.received();
  ASSERT_EQ(1u, received.size());
  const std::string& body = received[0].body;
  const std::string type = "Content-Type: gzip\r\n\r\n";
  const size_t data = body.find(type) + type.size();
  // The closing line is the boundary plus 8 characters: "\r\n--" before it and "--\r\n" after it.
  const size_t end = body.size() - (std::string(kBoundary).size() + 8);
  const std::string current =
      FilePath(logfile::GetCurrentLogFile()).BaseName().value();
  EXPECT_EQ(Block("Lumora-iPhone-2026.01.01-10.00.00.log", "first\n") +
                Block("Lumora-iPhone-2026.01.02-10.00.00.log", "") +
                Block(current, "current & last\n"),
            http_test::Gunzip(body.substr(data, end - data)));
}

// Every failed upload still ends in "Done" and the form, without
// "userfile", and leaves no temporary file.
TEST_F(SupportRequestTest, FailedUploadsOpenTheFormWithoutUserfile) {
  struct Case {
    const char* name;
    int status;
    const char* body;
    bool server_down;
  };
  // The last row shows that a 200 status is not enough: an empty answer gives no name to pass on
  // as "userfile".
  const Case cases[] = {
      {"server down", 200, "abc.gz", true},
      {"status 500", 500, "abc.gz", false},
      {"empty answer", 200, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_.SetAnswer(c.status, c.body);
    const std::string host =
        c.server_down ? "http://127.0.0.1:1" : server_.base_url();
    EXPECT_EQ(FormPrefix(host), Run(host));
  }
}

// Without a temporary file nothing is sent.
TEST_F(SupportRequestTest, NoTemporaryFileSendsNothing) {
  // The folder is never created, so no file can be opened in it.
  setenv("TMPDIR", (root_ + "/missing").c_str(), 1);
  EXPECT_EQ(FormPrefix(server_.base_url()), Run(server_.base_url()));
  EXPECT_TRUE(server_.received().empty());
}

// A quote or a line break in the temporary folder's name cannot end the
// part's header line.
TEST_F(SupportRequestTest, TemporaryPathIsEscapedInTheHeader) {
  // POSIX allows any byte but '/' and NUL in a file name, so such a folder can really exist.
  const std::string odd = root_ + "/a\"b\r\nX-Injected: 1";
  ASSERT_EQ(0, mkdir(odd.c_str(), 0700));
  setenv("TMPDIR", odd.c_str(), 1);
  server_.SetAnswer(200, "abc.gz");
  Run(server_.base_url());
  // Run checked temp_, which this test does not use.
  EXPECT_TRUE(IsEmptyFolder(odd));
  const auto received = server_.received();
  ASSERT_EQ(1u, received.size());
  const std::string& body = received[0].body;
  const std::string header = body.substr(0, body.find("\r\n\r\n"));
  // The quote becomes %22, the carriage return %0D and the line feed %0A, while the space and the
  // colon stay as they are.
  EXPECT_NE(std::string::npos,
            header.find("filename=\"" + root_ + "/a%22b%0D%0AX-Injected: 1/"));
  EXPECT_EQ(std::string::npos, header.find("\r\nX-Injected"));
}

// A file that stops taking bytes (a full disk) sends nothing rather than a
// cut stream.
TEST_F(SupportRequestTest, WriteErrorSendsNothing) {
  // In this style the child starts the test binary afresh and runs this test from its beginning,
  // so it has its own folders and server instead of a forked copy of a process with threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Random bytes hardly compress, so the gzip stream stays near 256 KiB and must hit the 64 KiB
  // limit. A block of zeros would shrink far below it. The fixed seed makes runs repeatable.
  std::string noise(256 * 1024, '\0');
  std::mt19937 random(7);
  for (char& c : noise)
    c = static_cast<char>(random());
  Write(logfile::GetCurrentLogFile(), noise);
  // In a child process, so that the file size limit binds only there.
  EXPECT_EXIT(std::exit(UploadWithFileSizeLimit(64 * 1024) ? 0 : 1),
              testing::ExitedWithCode(0), "");
}

// A screen destroyed while its upload runs is left alone by the worker,
// which still removes its temporary file.
TEST_F(SupportRequestTest, ScreenGoneDuringTheUpload) {
  server_.SetAnswer(200, "abc.gz");
  server_.Hold();
  auto controller =
      std::make_shared<SupportRequestController>(server_.base_url());
  Delegate delegate;
  controller->setDelegate(&delegate);
  uikit::Transition(nullptr, controller.get(), false);
  // Waits until the request has arrived, so that the screen is destroyed in the middle of an
  // upload and not before it.
  ASSERT_TRUE(cf::RunUntil(
      cf::RunLoop::Current(), [&] { return !server_.received().empty(); }, 60));
  controller.reset();
  server_.Release();
  EXPECT_TRUE(cf::RunUntil(
      cf::RunLoop::Current(), [&] { return IsEmptyFolder(temp_); }, 60));
  // Runs what the worker may have queued for this loop, so that a late call to the delegate would
  // show up in the check below.
  cf::RunPendingPasses(cf::RunLoop::Current());
  EXPECT_TRUE(delegate.urls.empty());
}

// The form's query: no empty parameter, "windows" only with both of the
// desktop's values, values escaped.
TEST_F(SupportRequestTest, FormQuery) {
  SupportRequestController controller("https://host");
  const std::string prefix = FormPrefix("https://host");
  struct Case {
    std::optional<std::string> name;
    std::optional<std::string> version;
    const char* windows;
  };
  // The last row is "Mac OS X (10.6 'Snow' & Co)" escaped as a whole: the brackets become %28 and
  // %29, the quotes %27 and the ampersand %26.
  const Case cases[] = {
      {std::nullopt, std::nullopt, ""},
      {"Linux", std::nullopt, ""},
      {"Mac OS X", "10.6 'Snow' & Co",
       "&windows=Mac%20OS%20X%20%2810.6%20%27Snow%27%20%26%20Co%29"},
  };
  for (const Case& c : cases) {
    defaults::Object::Dictionary info;
    if (c.name)
      info[kDesktopAppSystemName] = defaults::Object::String(*c.name);
    if (c.version)
      info[kDesktopAppSystemVersion] = defaults::Object::String(*c.version);
    Settings::setDictionary(defaults::Object::MakeDictionary(info),
                            kSettingDesktopAppInfo);
    EXPECT_EQ(prefix + c.windows + "&userfile=a%26b",
              controller.supportFormURL(std::string("a&b")));
  }
  // The settings still hold the last row's values, so only "userfile" drops out.
  EXPECT_EQ(prefix + cases[2].windows, controller.supportFormURL(std::nullopt));
}

}  // namespace
}  // namespace phone
