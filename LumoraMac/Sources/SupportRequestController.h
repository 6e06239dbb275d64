// The support request: collects the host's crash reports and log files,
// packs them into one gzip-compressed tar archive, uploads it to the
// maker's support service and opens the support form in the browser with
// the upload's identifier and both machines' details. A worker thread does
// the work behind a modal progress window; run() returns when all is done.
// Made, run and released on the main thread.
#ifndef LUMORAMAC_SOURCES_SUPPORTREQUESTCONTROLLER_H_
#define LUMORAMAC_SOURCES_SUPPORTREQUESTCONTROLLER_H_

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace appkit {
class ProgressWindow;
class Toolkit;
class Workspace;
}  // namespace appkit

class SupportRequestController {
 public:
  // `web_host` serves the upload and the form ("https://host").
  SupportRequestController(appkit::Toolkit* toolkit, std::string web_host);
  SupportRequestController(const SupportRequestController&) = delete;
  SupportRequestController& operator=(const SupportRequestController&) = delete;
  ~SupportRequestController();

  // The last phone's model and system; set before run().
  void setClientPlatform(const std::string& platform) {
    clientPlatform_ = platform;
  }
  void setClientSystem(const std::string& system) { clientSystem_ = system; }

  void run();

  // Worker thread from here on.
  // This program's crash reports below the library's
  // "Logs/DiagnosticReports", as full paths in byte order.
  std::vector<std::string> crashReportsList() const;
  // The log files, oldest first, this run's last.
  std::vector<std::string> appLogsList() const;
  // Uploads `archive`; the identifier the service answered, or none.
  std::optional<std::string> sendFile(const std::string& archive) const;
  // The form's address with the details and, unless empty, `identifier`.
  std::string supportFormURL(const std::string& identifier) const;
  void openSupportForm(const std::string& identifier);

 private:
  void workerThreadMain();
  // Shows a step on the main thread and waits until it is shown; a null
  // text leaves the status line as it is.
  void updateProgress(double percent, const char* text);

  appkit::Workspace* const workspace_;
  const std::unique_ptr<appkit::ProgressWindow> window_;
  const std::string web_host_;
  std::string clientPlatform_;
  std::string clientSystem_;
};

#endif  // LUMORAMAC_SOURCES_SUPPORTREQUESTCONTROLLER_H_
