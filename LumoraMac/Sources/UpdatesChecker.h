// One question to the maker's version service: fetches the latest version
// number and compares it with the running program's. The application
// delegate decides when to ask and what to tell the user. Main thread only.
#ifndef LUMORAMAC_SOURCES_UPDATESCHECKER_H_
#define LUMORAMAC_SOURCES_UPDATESCHECKER_H_

#include <memory>
#include <string>

#include "platform/http/http.h"

class UpdatesChecker;

// Each answer is optional; exactly one arrives per start().
class UpdatesCheckerDelegate {
 public:
  virtual void updatesCheckerDidFindUpdate(UpdatesChecker* /*checker*/) {}
  virtual void updatesCheckerDidNotFindUpdate(UpdatesChecker* /*checker*/) {}
  virtual void updatesCheckerDidFail(UpdatesChecker* /*checker*/) {}

 protected:
  ~UpdatesCheckerDelegate() = default;
};

class UpdatesChecker {
 public:
  // `running_version` is the bundle's version.
  UpdatesChecker(std::string url, std::string running_version);
  UpdatesChecker(const UpdatesChecker&) = delete;
  UpdatesChecker& operator=(const UpdatesChecker&) = delete;
  ~UpdatesChecker();

  // Asks, with a time-out of 30 seconds.
  void start();
  // Clears the delegate and abandons the request.
  void stop();

  void setDelegate(UpdatesCheckerDelegate* delegate) { delegate_ = delegate; }
  const std::string& url() const { return url_; }
  // The newer version, as its parsed text; set before DidFindUpdate.
  const std::string& updateVersion() const { return updateVersion_; }

  // Compares the reply with the running version and reports.
  void doVersionCheck(const std::string& reply);

 private:
  const std::string url_;
  const std::string running_version_;
  std::unique_ptr<http::AsyncRequest> connection_;
  UpdatesCheckerDelegate* delegate_ = nullptr;
  std::string updateVersion_;
};

#endif  // LUMORAMAC_SOURCES_UPDATESCHECKER_H_
