/*
 * Turns diagnostic files into an uploaded archive and a filled-in web form, with the work split
 * over two threads. run() starts a worker and then blocks in the modal loop, while the worker
 * hands each window change and the browser call to the main run loop and waits for it. The
 * upload's identifier links the two halves: without one the form stays closed, yet the progress
 * still runs to its end. The worker's last act is to post the end of the modal loop, after which
 * run() joins it.
 */
#include "LumoraMac/Sources/SupportRequestController.h"

#include <time.h>

#include <thread>
#include <utility>

#include "LumoraMac/Sources/HostLimits.h"
#include "LumoraMac/Sources/TarGzip.h"
#include "base/file_path.h"
#include "base/file_util.h"
#include "base/logfile.h"
#include "base/logging.h"
#include "base/sys_info.h"
#include "base/url_query.h"
#include "platform/appkit/bundle.h"
#include "platform/appkit/progress_window.h"
#include "platform/appkit/toolkit.h"
#include "platform/appkit/workspace.h"
#include "platform/cf/run_loop.h"
#include "platform/http/http.h"
#include "platform/localized/localized.h"

namespace {

// The request header names this marker bare; in the body it gets two leading dashes, and two more
// behind it at the very end. All three uses must agree or the part cannot be found.
constexpr char kBoundary[] = "LumoraForMacOSX-jfhyxmsk467df";
constexpr double kUploadTimeoutSeconds = 5;

// "LumoraMacOSX_yyyy-MM-dd_HHmmss.tar.gz" in local time.
std::string UploadFileName() {
  const time_t now = time(nullptr);
  tm local;
  localtime_r(&now, &local);
  // The stamp takes 17 characters and a NUL, so 32 bytes leave room.
  char stamp[32];
  strftime(stamp, sizeof(stamp), "%Y-%m-%d_%H%M%S", &local);
  return std::string("LumoraMacOSX_") + stamp + ".tar.gz";
}

// Strips blanks and line ends from both ends; text of nothing else gives an empty string. For
// "ID-42\n" the first kept index is 0 and the last is 4, so 5 characters remain.
std::string Trimmed(const std::string& text) {
  const size_t begin = text.find_first_not_of(" \t\r\n");
  if (begin == std::string::npos)
    return std::string();
  return text.substr(begin, text.find_last_not_of(" \t\r\n") + 1 - begin);
}

}  // namespace

SupportRequestController::SupportRequestController(appkit::Toolkit* toolkit,
                                                   std::string web_host)
    : workspace_(toolkit->workspace()),
      window_(toolkit->CreateProgressWindow()),
      web_host_(std::move(web_host)) {}

// Defined here because the header only forward-declares the window type, which must be complete
// when the unique_ptr deletes it.
SupportRequestController::~SupportRequestController() = default;

void SupportRequestController::run() {
  window_->Center();
  window_->MakeKeyAndOrderFront();
  // The worker has to exist before RunModal blocks this thread, since it is the worker that ends
  // the modal loop.
  std::thread worker([this] { workerThreadMain(); });
  window_->RunModal();
  // The worker uses this object's members, so run() must not return before the thread has ended.
  worker.join();
  window_->OrderOut();
}

void SupportRequestController::workerThreadMain() {
  updateProgress(0, "Collecting data...");
  std::vector<std::string> files = crashReportsList();
  std::vector<std::string> logs = appLogsList();
  updateProgress(10, nullptr);
  // Crash reports go first and logs after them; the archive keeps this order.
  files.insert(files.end(), logs.begin(), logs.end());
  updateProgress(30, "Compressing...");
  std::optional<std::string> archive = MakeTarGzip(files);
  updateProgress(40, nullptr);
  updateProgress(70, "Sending...");
  // An archive that could not be made is not sent.
  std::optional<std::string> identifier;
  if (archive)
    identifier = sendFile(*archive);
  else
    LOG(WARNING) << "Support request: the archive could not be made";
  updateProgress(95, nullptr);
  if (identifier)
    openSupportForm(*identifier);
  updateProgress(100, "Done");
  // Posted without waiting, so the worker can finish on its own. The earlier steps all waited, so
  // "Done" is set before the modal loop stops.
  cf::RunLoop::Main()->Post([this] { window_->StopModal(); });
}

void SupportRequestController::updateProgress(double percent,
                                              const char* text) {
  // Waiting keeps the steps in order and the worker from running ahead of what the window shows.
  cf::RunLoop::Main()->PostAndWait([this, percent, text] {
    window_->SetProgress(percent);
    if (text)
      window_->SetText(localized::Text(text));
  });
}

std::vector<std::string> SupportRequestController::crashReportsList() const {
  FilePath folder;
  file_util::GetUserLibraryDir(&folder);
  folder = folder.Append("Logs/DiagnosticReports");
  std::vector<std::string> relative;
  // The pattern asks for both the program's name in front and the ".crash" ending. The names come
  // back relative to the folder, so the loop below joins them to it.
  logfile::EnumerateAllFiles(folder.value(),
                             std::string(appkit::kMainBundle.name) + "*.crash",
                             relative);
  std::vector<std::string> paths;
  for (const std::string& name : relative)
    paths.push_back(folder.Append(name).value());
  return paths;
}

std::vector<std::string> SupportRequestController::appLogsList() const {
  std::vector<std::string> paths;
  const FilePath folder(logfile::GetLogsDirectory());
  for (const std::string& name : logfile::GetAllLogFiles())
    paths.push_back(folder.Append(name).value());
  return paths;
}

std::optional<std::string> SupportRequestController::sendFile(
    const std::string& archive) const {
  http::Request request;
  request.url = web_host_ + "/en/support_device/logs_uploader.php";
  request.timeout = kUploadTimeoutSeconds;
  // The transfer library writes Content-Length itself.
  request.headers = {
      std::string("Content-Type: multipart/form-data; boundary=") + kBoundary,
      "Content-Transfer-Encoding: binary",
  };
  // The blank line after the part's head marks where the archive's bytes begin. Joining strings by
  // length keeps NUL bytes inside the archive intact.
  request.body = std::string("--") + kBoundary +
                 "\r\nContent-Disposition: form-data; name=\"userfile\"; "
                 "filename=\"" +
                 UploadFileName() + "\"\r\nContent-Type: gzip\r\n\r\n" +
                 archive + "\r\n--" + kBoundary + "--\r\n";
  // Blocks until the transfer ends, which is why this belongs on the worker: on the main thread it
  // would freeze the window.
  http::Response response = http::SendSync(request);
  // Only a success with a short identifier counts: an error page must not
  // become part of the form's address.
  const std::string identifier = Trimmed(response.body);
  if (!response.ok || identifier.empty() ||
      identifier.size() > kUploadIdentifierMax) {
    LOG(WARNING) << "Support request: upload failed: "
                 << (response.ok ? "no usable identifier" : response.error);
    return std::nullopt;
  }
  return identifier;
}

std::string SupportRequestController::supportFormURL(
    const std::string& identifier) const {
  // These three fields are always sent; the phone's details and the identifier join them only when
  // they are not empty, so the form gets no blank values.
  std::map<std::string, std::string> query = {
      {"form", "lumora_iphone"},
      {"version", appkit::kMainBundle.version},
      {"windows", base::SysInfo::OperatingSystemName() + " " +
                      base::SysInfo::OperatingSystemVersion()},
  };
  if (!clientPlatform_.empty())
    query["device"] = clientPlatform_;
  if (!clientSystem_.empty())
    query["device_os"] = clientSystem_;
  if (!identifier.empty())
    query["userfile"] = identifier;
  return StringByAppendingURLParameters(web_host_ + "/en/support/support.php",
                                        query)
      .value_or(std::string());
}

void SupportRequestController::openSupportForm(const std::string& identifier) {
  const std::string url = supportFormURL(identifier);
  LOG(INFO) << url;
  // The task borrows the local url by reference, which holds only because this call waits; a plain
  // Post could run after url is gone.
  cf::RunLoop::Main()->PostAndWait([this, &url] { workspace_->OpenURL(url); });
}
