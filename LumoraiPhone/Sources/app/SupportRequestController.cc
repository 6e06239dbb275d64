/*
 * Carries one support upload from the screen to the form. The first viewDidAppear starts a
 * detached worker, which lists the logs, writes the upload file, posts it and deletes it,
 * reporting progress at 0, 30, 70 and 100 percent. Screen and worker meet in Shared: the
 * destructor clears its controller pointer, and the calls that reach the screen test that pointer
 * first. A failure in packing or sending does not stop the run; the form then opens without the
 * server's file name.
 */
#include "LumoraiPhone/Sources/app/SupportRequestController.h"

#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <thread>
#include <utility>

#include "LumoraiPhone/Sources/Settings.h"
#include "LumoraiPhone/Sources/UIDevice+Helpers.h"
#include "LumoraiPhone/Sources/app/LogsCompressor.h"
#include "LumoraiPhone/Sources/base/Log.h"
#include "base/file_util.h"
#include "base/logfile.h"
#include "base/string_util.h"
#include "base/url_query.h"
#include "platform/cf/run_loop.h"
#include "platform/device/device.h"
#include "platform/http/http.h"
#include "platform/localized/localized.h"
#include "platform/uikit/application.h"
#include "platform/uikit/bundle.h"

namespace phone {
namespace {

// The body's opening and closing delimiters and the Content-Type header in sendFile must all use
// this same text, or the server cannot split the form.
constexpr char kBoundary[] = "LumoraForiPhone-jfhyxmsk467df";
constexpr char kUploadPath[] = "/en/support_device/logs_uploader.php";
constexpr char kFormPath[] = "/en/support/lumora_iphone.php?";
constexpr double kUploadTimeoutSeconds = 5.0;

// The portrait layout's centred label and bar on the landscape screen.
constexpr cg::Rect kLabelFrame = {90, 120, 300, 21};
constexpr cg::Rect kProgressFrame = {90, 160, 300, 9};

// The file name as a form field carries it: a quote or a line break would
// end the header line early.
std::string EscapedFileName(const std::string& name) {
  std::string escaped;
  for (char c : name) {
    if (c == '"')
      escaped += "%22";
    else if (c == '\r')
      escaped += "%0D";
    else if (c == '\n')
      escaped += "%0A";
    else
      escaped += c;
  }
  return escaped;
}

bool WriteRaw(FILE* file, const std::string& text) {
  return fwrite(text.data(), 1, text.size(), file) == text.size();
}

// The multipart body around the logs' gzip stream, in the compressor's
// file, which is closed here; false when any of it is not on disk.
bool WriteUploadFile(LogsCompressor* compressor,
                     const std::vector<FilePath>& logs) {
  FILE* file = compressor->file();
  bool written =
      WriteRaw(file, std::string("--") + kBoundary +
                         "\r\nContent-Disposition: form-data; "
                         "name=\"userfile\"; filename=\"" +
                         EscapedFileName(compressor->path().value()) +
                         "\"\r\nContent-Type: gzip\r\n\r\n");
  for (const FilePath& log : logs) {
    // Once a write has failed, the remaining logs are passed over, since written stays false.
    written = written && compressor->WriteFileHeader(log);
    // A log that cannot be read is left out; a failed write is not.
    if (written && !compressor->WriteFileData(log))
      written = !ferror(file);
  }
  // Finalize must come before the closing delimiter, which has to follow the finished gzip stream.
  written = written && compressor->Finalize() &&
            WriteRaw(file, std::string("\r\n--") + kBoundary + "--\r\n") &&
            fflush(file) == 0;
  // fclose comes first so that the file is closed even after a failed write, and its own failure
  // counts too because buffered bytes may be lost there.
  return fclose(file) == 0 && written;
}

bool ReadWholeFile(const FilePath& path, std::string* data) {
  std::ifstream in(path.value(), std::ios::binary);
  data->assign(std::istreambuf_iterator<char>(in), {});
  return !in.bad();
}

}  // namespace

// The worker's share of the screen: the screen itself is reached only on
// the main thread, and only while it exists.
struct SupportRequestController::Shared {
  // A copy, so the worker need not read the screen's own member, which may be gone.
  std::string web_host;
  // Set before the worker starts, then read and cleared on the main thread alone, so it needs no
  // lock.
  SupportRequestController* controller = nullptr;
};

SupportRequestController::SupportRequestController(std::string web_host)
    : web_host_(std::move(web_host)) {}

SupportRequestController::~SupportRequestController() {
  if (shared_)
    shared_->controller = nullptr;
}

const char* SupportRequestController::backgroundImage() {
  return "HardwareDetectionBackground.png";
}

std::unique_ptr<uikit::View> SupportRequestController::loadView() {
  auto root = std::make_unique<uikit::View>(
      cg::Rect{0, 0, kScreenWidth, kScreenHeight});
  root->setBackgroundColor("black");
  background_ = root->addSubview(std::make_unique<uikit::ImageView>(
      cg::Rect{0, 0, kScreenWidth, kScreenHeight}));
  background_->setImageName(backgroundImage());
  label_ = root->addSubview(std::make_unique<uikit::Label>(kLabelFrame));
  label_->setColors("white", "");
  label_->setCentered(true);
  progressView_ =
      root->addSubview(std::make_unique<uikit::ProgressView>(kProgressFrame));
  return root;
}

void SupportRequestController::viewDidAppear(bool /*animated*/) {
  // shared_ is never reset, so a screen that appears again does not start a second upload.
  if (shared_)
    return;
  shared_ = std::make_shared<Shared>();
  shared_->web_host = web_host_;
  shared_->controller = this;
  // The thread holds its own reference to Shared, which therefore outlives the screen if the
  // upload is still running.
  std::thread(&SupportRequestController::workerThreadMain, shared_).detach();
}

void SupportRequestController::setProgress(float progress) {
  progressView_->setProgress(progress);
}

void SupportRequestController::setDescription(const std::string& text) {
  label_->setText(text);
}

void SupportRequestController::workerThreadMain(
    std::shared_ptr<Shared> shared) {
  cf::RunLoop* main = cf::RunLoop::Main();
  // Takes 0 to 100 and gives the bar 0 to 1, so 30 becomes 0.3. Waiting for the main thread keeps
  // the captured references valid while the call runs; it also means that the main thread must not
  // wait for this worker, or both would stand still.
  auto updateProgress = [&](float percent, const char* description) {
    main->PostAndWait([&] {
      if (!shared->controller)
        return;
      shared->controller->setProgress(percent / 100);
      if (description)
        shared->controller->setDescription(localized::Text(description));
    });
  };

  updateProgress(0, "Collecting data...");
  std::vector<FilePath> logs;
  main->PostAndWait([&] { addAppLogs(&logs); });
  updateProgress(30, "Compressing...");
  LogsCompressor compressor;
  compressor.Open();
  // Without a temporary file there is nothing to send.
  const bool packed = compressor.file() && WriteUploadFile(&compressor, logs);
  updateProgress(70, "Sending...");
  // Stays empty if packing or sending fails, and the form still opens.
  std::optional<std::string> response;
  if (packed && !sendFile(shared->web_host, compressor.path(), &response))
    response.reset();
  updateProgress(100, "Done");
  // The upload file goes whether or not it was sent. WriteUploadFile has closed its stream, so the
  // pointer is just tested here, not used.
  if (compressor.file())
    file_util::RemoveFile(compressor.path());
  // Not waited for: the worker ends here, so the call owns its copies of shared and the answer.
  main->Post([shared, response = std::move(response)] {
    if (shared->controller)
      shared->controller->openSupportForm(response);
  });
}

void SupportRequestController::addAppLogs(std::vector<FilePath>* paths) {
  const FilePath folder(logfile::GetLogsDirectory());
  for (const std::string& name : logfile::GetAllLogFiles())
    paths->push_back(folder.Append(name));
}

bool SupportRequestController::sendFile(const std::string& web_host,
                                        const FilePath& path,
                                        std::optional<std::string>* response) {
  http::Request request;
  request.url = web_host + kUploadPath;
  request.timeout = kUploadTimeoutSeconds;
  if (!ReadWholeFile(path, &request.body)) {
    PHONE_LOG(kLogError, "Couldn't send userfile.\n%s",
              "the upload file cannot be read");
    return false;
  }
  request.headers = {
      std::string("Content-Type: multipart/form-data; boundary=") + kBoundary,
      "Content-Transfer-Encoding: binary",
      "Content-Length: " + std::to_string(request.body.size()),
  };
  // Holds up the calling thread until the request ends, so sendFile belongs on the worker.
  const http::Response answer = http::SendSync(request);
  if (!answer.ok) {
    PHONE_LOG(kLogError, "Couldn't send userfile.\n%s", answer.error.c_str());
    return false;
  }
  if (answer.body.empty()) {
    PHONE_LOG(kLogError, "Server hasn't returned userfile path.");
    return false;
  }
  // An answer that is not UTF-8 still counts as sent: response is left unset and the form gets no
  // "userfile".
  if (IsStringUTF8(answer.body)) {
    *response = answer.body;
    PHONE_LOG(kLogInfo, "Server response: %s", answer.body.c_str());
  } else {
    PHONE_LOG(kLogInfo, "Server didn't send response");
  }
  return true;
}

std::string SupportRequestController::supportFormURL(
    const std::optional<std::string>& response) const {
  std::string url = web_host_ + kFormPath;
  auto append = [&url](const std::string& value, const char* key) {
    // An empty value leaves its key out of the address altogether.
    if (!value.empty())
      AppendURLValue(&url, value, key);
  };
  append(uikit::BundleInfoValue("CFBundleVersion"), "version");
  append(UIDevice::currentDevice().platformName(), "device");
  append(device::SystemName() + " " + device::SystemVersion(), "device_os");
  const defaults::ObjectPtr desktop =
      Settings::dictionaryForKey(kSettingDesktopAppInfo);
  // The stored desktop info may be absent or of another kind, so kinds are tested before values
  // are read. A name "Windows" and a version "10" give "Windows (10)".
  if (desktop && desktop->kind() == defaults::Object::Kind::kDictionary) {
    const auto& info = desktop->dictionary();
    const auto name = info.find(kDesktopAppSystemName);
    const auto version = info.find(kDesktopAppSystemVersion);
    if (name != info.end() && version != info.end() &&
        name->second->kind() == defaults::Object::Kind::kString &&
        version->second->kind() == defaults::Object::Kind::kString)
      append(name->second->string() + " (" + version->second->string() + ")",
             "windows");
  }
  if (response)
    append(*response, "userfile");
  return url;
}

bool SupportRequestController::openSupportForm(
    const std::optional<std::string>& response) {
  const std::string url = supportFormURL(response);
  PHONE_LOG(kLogInfo, "%s", url.c_str());
  // The delegate is asked first; false means that it shows the form, and openURL is then skipped.
  if (delegate_ && !delegate_->supportRequestControllerShouldOpenURL(this, url))
    return true;
  uikit::Application::shared().openURL(url);
  return true;
}

}  // namespace phone
