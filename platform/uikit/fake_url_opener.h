// The tests' opener of web and mail addresses: it answers whether it can
// open as the test sets and records what it was asked to open.
#ifndef PLATFORM_UIKIT_FAKE_URL_OPENER_H_
#define PLATFORM_UIKIT_FAKE_URL_OPENER_H_

#include <string>
#include <vector>

#include "platform/uikit/url_opener.h"

namespace uikit {

class FakeUrlOpener : public UrlOpener {
 public:
  bool CanOpen(const std::string&) const override { return can_open; }
  bool Open(const std::string& url) override {
    opened.push_back(url);
    return true;
  }

  bool can_open = true;
  std::vector<std::string> opened;
};

}  // namespace uikit

#endif  // PLATFORM_UIKIT_FAKE_URL_OPENER_H_
