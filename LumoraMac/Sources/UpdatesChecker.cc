/*
 * Fetches a version text and reports the comparison to the delegate. start() sends the request,
 * its callback passes a good reply to doVersionCheck, and stop() ends both the request and the
 * reporting.
 */
#include "LumoraMac/Sources/UpdatesChecker.h"

#include <utility>

#include "base/logging.h"
#include "base/version.h"

namespace {

constexpr double kCheckTimeoutSeconds = 30;

}  // namespace

UpdatesChecker::UpdatesChecker(std::string url, std::string running_version)
    : url_(std::move(url)), running_version_(std::move(running_version)) {}

UpdatesChecker::~UpdatesChecker() {
  stop();
}

void UpdatesChecker::start() {
  http::Request request;
  request.url = url_;
  request.timeout = kCheckTimeoutSeconds;
  connection_ = std::make_unique<http::AsyncRequest>(
      std::move(request), [this](const http::Response& response) {
        if (response.ok) {
          doVersionCheck(response.body);
          return;
        }
        LOG(INFO) << "Update check failed: " << response.error;
        if (delegate_)
          delegate_->updatesCheckerDidFail(this);
      });
}

void UpdatesChecker::stop() {
  // Restarting after this needs setDelegate() again, or the result goes unreported.
  delegate_ = nullptr;
  connection_.reset();
}

void UpdatesChecker::doVersionCheck(const std::string& reply) {
  std::unique_ptr<base::Version> running(
      base::Version::GetVersionFromString(running_version_));
  std::unique_ptr<base::Version> latest(
      base::Version::GetVersionFromString(reply));
  // An unreadable version on either side counts as a failed check, not as "no update".
  if (!running || !latest) {
    if (delegate_)
      delegate_->updatesCheckerDidFail(this);
    return;
  }
  if (running->CompareTo(*latest) < 0) {
    // Stored before the call below, so the delegate can read updateVersion() from inside it.
    updateVersion_ = latest->GetString();
    if (delegate_)
      delegate_->updatesCheckerDidFindUpdate(this);
  } else if (delegate_) {
    delegate_->updatesCheckerDidNotFindUpdate(this);
  }
}
