/*
 * Builds the About screen and carries out its buttons. loadView creates the views and wires the
 * taps, then viewDidLoad fills in texts from the bundle and the localized strings. Web pages and
 * the support form first ask the application delegate whether pages can open, while the
 * recommendation mail goes directly to the application's openURL. Pages are presented modally over
 * this screen, and Back pops it from the navigation stack.
 */
#include "LumoraiPhone/Sources/app/AboutViewController.h"

#include <utility>

#include "LumoraiPhone/Sources/app/LumoraAppDelegate.h"
#include "LumoraiPhone/Sources/app/SimpleWebBrowserController.h"
#include "base/url_query.h"
#include "platform/localized/localized.h"
#include "platform/uikit/application.h"
#include "platform/uikit/bundle.h"

namespace phone {
namespace {

constexpr char kFaqPath[] = "/en/faq/sections/lumora_iphone.php";

constexpr cg::Rect kVersionFrame = {20, 24, 440, 26};
constexpr cg::Rect kCopyrightFrame = {20, 54, 440, 20};
// The three buttons form one row, each 120 wide with a gap of 20: 40 to 160, 180 to 300, 320 to
// 440.
constexpr cg::Rect kSupportFrame = {40, 104, 120, 40};
constexpr cg::Rect kFaqFrame = {180, 104, 120, 40};
constexpr cg::Rect kTellFriendFrame = {320, 104, 120, 40};
constexpr cg::Rect kBottomLinkFrame = {90, 176, 300, 30};
constexpr cg::Rect kBackFrame = {20, 246, 100, 36};

}  // namespace

AboutViewController::AboutViewController(std::string web_host)
    : web_host_(std::move(web_host)) {}

AboutViewController::~AboutViewController() = default;

std::unique_ptr<uikit::View> AboutViewController::loadView() {
  auto root = std::make_unique<uikit::View>(
      cg::Rect{0, 0, kScreenWidth, kScreenHeight});
  // The root view takes ownership and the member keeps a plain pointer, so these pointers are good
  // only while the view exists.
  productVersion_ =
      root->addSubview(std::make_unique<uikit::Label>(kVersionFrame));
  productCopyright_ =
      root->addSubview(std::make_unique<uikit::Label>(kCopyrightFrame));
  // Pairs each member's address with its frame, so the loop below can create the button and store
  // it in one step.
  const std::pair<uikit::Button**, cg::Rect> buttons[] = {
      {&supportButton_, kSupportFrame},
      {&faqButton_, kFaqFrame},
      {&tellFriendButton_, kTellFriendFrame},
      {&bottomLink_, kBottomLinkFrame},
      {&backButton_, kBackFrame},
  };
  for (const auto& [outlet, frame] : buttons)
    *outlet = root->addSubview(std::make_unique<uikit::Button>(frame));
  // The members must be set by the loop above before this point. The actions capture `this`, so a
  // button must not be tapped after the controller is gone.
  supportButton_->setAction([this](uikit::Button*) { supportButtonPressed(); });
  faqButton_->setAction([this](uikit::Button*) { faqButtonPressed(); });
  tellFriendButton_->setAction(
      [this](uikit::Button*) { tellFriendButtonPressed(); });
  bottomLink_->setAction([this](uikit::Button*) { bottomLinkPressed(); });
  backButton_->setAction([this](uikit::Button*) { backPressed(); });
  // The home page's address is the link's text.
  bottomLink_->setTitle(web_host_ + "/", uikit::kControlStateNormal);
  return root;
}

void AboutViewController::viewDidLoad() {
  // Uses the labels and buttons without a null check, so loadView must have run first.
  productVersion_->setText(
      localized::Fill(localized::Text("Kestova Lumora for iPhone v%@"),
                      uikit::BundleInfoValue("CFBundleVersion")));
  productVersion_->setCentered(true);
  productCopyright_->setText(
      uikit::BundleInfoValue("NSHumanReadableCopyright"));
  productCopyright_->setCentered(true);
  supportButton_->setTitle(localized::Text("Support"),
                           uikit::kControlStateNormal);
  faqButton_->setTitle(localized::Text("FAQ"), uikit::kControlStateNormal);
  tellFriendButton_->setTitle(localized::Text("Tell a Friend"),
                              uikit::kControlStateNormal);
  backButton_->setTitle(localized::Text("Back"), uikit::kControlStateNormal);
}

void AboutViewController::supportButtonPressed() {
  // No single address is in question here, so the check gets none. If it fails, a browser already
  // on show stays open.
  LumoraAppDelegate* delegate = LumoraAppDelegate::instance();
  if (!delegate || !delegate->canOpenURL(std::nullopt, true))
    return;
  // A page shown over this screen is closed first, without animation, so it is out of the way when
  // the support form comes up.
  if (modalViewController())
    dismissModalViewControllerAnimated(false);
  delegate->openSupportForm();
}

void AboutViewController::faqButtonPressed() {
  // The path brings its own leading slash, so the host must be given without one at its end.
  openInBrowser(web_host_ + kFaqPath);
}

void AboutViewController::bottomLinkPressed() {
  openInBrowser(web_host_ + "/");
}

void AboutViewController::openInBrowser(const std::string& url) {
  LumoraAppDelegate* delegate = LumoraAppDelegate::instance();
  // Checked before a browser is made, so a refusal leaves the screen as it was.
  if (!delegate || !delegate->canOpenURL(url, true))
    return;
  auto browser = std::make_shared<SimpleWebBrowserController>();
  browser->navigate(url);
  // Ownership moves into the call, so `browser` must not be used after it.
  presentModalViewController(std::move(browser), true);
}

void AboutViewController::tellFriendButtonPressed() {
  // The body is read again on each tap.
  const std::string body = uikit::BundleResourceText("tell_about.html");
  const std::string subject = localized::Text("Mail.title");
  // There is no mail account the program could send through here: the
  // desktop's mail program takes the message.
  uikit::Application::shared().openURL(
      "mailto:?subject=" + URLEncodedString(subject) +
      "&body=" + URLEncodedString(body));
}

void AboutViewController::backPressed() {
  // Does nothing when the screen is not on a navigation stack.
  if (navigationController())
    navigationController()->popViewControllerAnimated(true);
}

}  // namespace phone
