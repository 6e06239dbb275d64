// The About screen, pushed from the connect screen: the program's version
// and copyright, the support upload, the maker's FAQ and home pages in the
// in-app browser, a recommendation mail ("Tell a Friend") and the way
// back. Main thread only.
#ifndef LUMORAIPHONE_SOURCES_APP_ABOUTVIEWCONTROLLER_H_
#define LUMORAIPHONE_SOURCES_APP_ABOUTVIEWCONTROLLER_H_

#include <memory>
#include <string>

#include "platform/uikit/view_controller.h"

namespace phone {

class AboutViewController : public uikit::ViewController {
 public:
  // `web_host` serves the FAQ and the home page ("https://host").
  explicit AboutViewController(std::string web_host);
  ~AboutViewController() override;

  void supportButtonPressed();
  void faqButtonPressed();
  void bottomLinkPressed();
  void tellFriendButtonPressed();
  void backPressed();

  uikit::Label* productVersion() const { return productVersion_; }
  uikit::Label* productCopyright() const { return productCopyright_; }
  uikit::Button* supportButton() const { return supportButton_; }
  uikit::Button* faqButton() const { return faqButton_; }
  uikit::Button* tellFriendButton() const { return tellFriendButton_; }
  uikit::Button* backButton() const { return backButton_; }
  uikit::Button* bottomLink() const { return bottomLink_; }

 protected:
  std::unique_ptr<uikit::View> loadView() override;
  void viewDidLoad() override;

 private:
  // Opens `url` in a new browser over this screen, when web pages open.
  void openInBrowser(const std::string& url);

  const std::string web_host_;
  uikit::Label* productVersion_ = nullptr;
  uikit::Label* productCopyright_ = nullptr;
  uikit::Button* supportButton_ = nullptr;
  uikit::Button* faqButton_ = nullptr;
  uikit::Button* tellFriendButton_ = nullptr;
  uikit::Button* backButton_ = nullptr;
  uikit::Button* bottomLink_ = nullptr;
};

}  // namespace phone

#endif  // LUMORAIPHONE_SOURCES_APP_ABOUTVIEWCONTROLLER_H_
