// The support upload's modal screen: a worker thread packs the program's
// log files into one multipart form body around a single gzip stream,
// posts it to the maker's support web server, and hands the server's
// answer (the stored file's name) to the main thread, which opens the
// support form with the program's, the phone's and the desktop's versions.
// The application delegate presents it and shows the form in its browser.
//
// Made, shown and destroyed on the main thread; the worker touches the
// screen only through calls run on the main thread, and does nothing to a
// screen that is gone.
#ifndef LUMORAIPHONE_SOURCES_APP_SUPPORTREQUESTCONTROLLER_H_
#define LUMORAIPHONE_SOURCES_APP_SUPPORTREQUESTCONTROLLER_H_

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/file_path.h"
#include "platform/uikit/view_controller.h"

namespace phone {

class SupportRequestController;

class SupportRequestControllerDelegate {
 public:
  // False: the delegate shows `url` itself.
  virtual bool supportRequestControllerShouldOpenURL(
      SupportRequestController* /*controller*/,
      const std::string& /*url*/) {
    return true;
  }

 protected:
  virtual ~SupportRequestControllerDelegate() = default;
};

class SupportRequestController : public uikit::ViewController {
 public:
  // `web_host` serves the upload and the form ("https://host").
  explicit SupportRequestController(std::string web_host);
  ~SupportRequestController() override;

  SupportRequestControllerDelegate* delegate() const { return delegate_; }
  // Not owned.
  void setDelegate(SupportRequestControllerDelegate* delegate) {
    delegate_ = delegate;
  }

  uikit::ImageView* background() const { return background_; }
  uikit::ProgressView* progressView() const { return progressView_; }
  uikit::Label* label() const { return label_; }

  // The full paths of the log files, oldest first, this run's last.
  static void addAppLogs(std::vector<FilePath>* paths);
  // Posts the upload file at `path`; false when no answer came, the answer
  // was not a success or it was empty. `response` is the answer when it is
  // UTF-8 text.
  static bool sendFile(const std::string& web_host,
                       const FilePath& path,
                       std::optional<std::string>* response);
  // The support form's address, with "userfile" only for a response.
  std::string supportFormURL(const std::optional<std::string>& response) const;
  // Opens the form unless the delegate shows it; always true.
  bool openSupportForm(const std::optional<std::string>& response);

  static const char* backgroundImage();

 protected:
  std::unique_ptr<uikit::View> loadView() override;
  void viewDidAppear(bool animated) override;

 private:
  struct Shared;

  static void workerThreadMain(std::shared_ptr<Shared> shared);
  void setProgress(float progress);
  void setDescription(const std::string& text);

  const std::string web_host_;
  uikit::ImageView* background_ = nullptr;
  uikit::ProgressView* progressView_ = nullptr;
  uikit::Label* label_ = nullptr;
  // What the worker keeps while it runs; null until it starts.
  std::shared_ptr<Shared> shared_;
  SupportRequestControllerDelegate* delegate_ = nullptr;
};

}  // namespace phone

#endif  // LUMORAIPHONE_SOURCES_APP_SUPPORTREQUESTCONTROLLER_H_
