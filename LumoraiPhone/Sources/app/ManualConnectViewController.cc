/*
 * Moves an address and a port between two text fields, the settings and the transport. viewDidLoad
 * fills the fields from the settings, the text field callbacks decide when an edit may end and
 * save it, and connectPressed reads the settings back instead of the fields. A typed text
 * therefore counts for Connect once its editing has ended. The transport is looked up through the
 * app delegate at each use and may be null, so the form also works without one.
 */
#include "LumoraiPhone/Sources/app/ManualConnectViewController.h"

#include <cstdint>
#include <string>

#include "LumoraiPhone/Sources/Settings.h"
#include "LumoraiPhone/Sources/app/LumoraAppDelegate.h"
#include "LumoraiPhone/Sources/app/NSObject+LumoraSimpleAlert.h"
#include "LumoraiPhone/Sources/app/NSString+INETSupport.h"
#include "LumoraiPhone/Sources/base/Log.h"
#include "LumoraiPhone/Sources/transport/AuthorizationTransport.h"
#include "platform/localized/localized.h"

namespace phone {
namespace {

constexpr char kClearButtonImage[] = "ClearButton.png";
constexpr float kClearButtonSide = 22;

void WrongIPorPortAlert() {
  alert(localized::Text("Manual.wrongIPorPort.message"),
        localized::Text("Manual.wrongIPorPort.title"));
}

BaseTransport* CurrentTransport() {
  LumoraAppDelegate* app = LumoraAppDelegate::instance();
  return app ? app->transport() : nullptr;
}

// A key that was not stored and a stored empty text both come back as "".
std::string StoredText(const char* key) {
  defaults::ObjectPtr stored = Settings::stringForKey(key);
  return stored ? stored->string() : std::string();
}

}  // namespace

ManualConnectViewController::ManualConnectViewController() {
  setTitle("Manual connect");
}

// Covers a screen destroyed while still registered, so that the transport is not left with a
// dangling receiver.
ManualConnectViewController::~ManualConnectViewController() {
  if (registered_ && CurrentTransport())
    CurrentTransport()->unregisterReceiver(this);
}

// The view tree owns the controls; the members are plain pointers into it and stay null until this
// has run.
std::unique_ptr<uikit::View> ManualConnectViewController::loadView() {
  auto view = ViewController::loadView();
  IPLabel_ = view->addSubview(
      std::make_unique<uikit::Label>(cg::Rect{60, 50, 110, 30}));
  IPTextField_ = view->addSubview(
      std::make_unique<uikit::TextField>(cg::Rect{180, 50, 220, 30}));
  portLabel_ = view->addSubview(
      std::make_unique<uikit::Label>(cg::Rect{60, 95, 110, 30}));
  portTextField_ = view->addSubview(
      std::make_unique<uikit::TextField>(cg::Rect{180, 95, 220, 30}));
  connectButton_ = view->addSubview(
      std::make_unique<uikit::Button>(cg::Rect{180, 150, 220, 40}));
  autoConnectButton_ = view->addSubview(
      std::make_unique<uikit::Button>(cg::Rect{180, 210, 220, 32}));
  return view;
}

void ManualConnectViewController::viewDidLoad() {
  // One frame serves both fields because they have the same size. With a width of 220 the button
  // starts at x = 220 - 22 - 4 = 194, which leaves 4 points on its right, and above and below it
  // in the height of 30.
  const cg::Rect clear_frame = {
      IPTextField_->frame().width - kClearButtonSide - 4, 4, kClearButtonSide,
      kClearButtonSide};
  struct Field {
    uikit::TextField* field;
    void (ManualConnectViewController::*clear)();
    std::string shown;
  };
  const std::string stored_ip = StoredText(kSettingManualIP);
  uint16_t port = 0;
  // portVal turns an empty text into 0, so the test for 0 below also keeps an unset port from
  // being shown as "0".
  std::string shown_port;
  // A stored port outside 1..65535 shows nothing rather than a truncation.
  if (portVal(StoredText(kSettingManualPort), &port) == 2 && port != 0)
    shown_port = stringWithPort(port);
  const Field fields[] = {
      {IPTextField_, &ManualConnectViewController::clearIPPressed, stored_ip},
      {portTextField_, &ManualConnectViewController::clearPortPressed,
       shown_port},
  };
  for (const Field& entry : fields) {
    // Has to be the first subview of the field, because ClearButton() finds it by that position.
    auto* clear =
        entry.field->addSubview(std::make_unique<uikit::Button>(clear_frame));
    clear->setImage(kClearButtonImage, uikit::kControlStateNormal);
    // The method pointer is copied into the lambda, since the table it comes from is gone once
    // viewDidLoad returns.
    clear->setAction(
        [this, method = entry.clear](uikit::Button*) { (this->*method)(); });
    entry.field->setDelegate(this);
    entry.field->setTextColor("white");
    entry.field->setText(entry.shown);
    clear->setHidden(entry.shown.empty());
  }
  connectButton_->setTitle(localized::Text("Connect"),
                           uikit::kControlStateNormal);
  connectButton_->setAction([this](uikit::Button*) { connectPressed(); });
  autoConnectButton_->setTitle(localized::Text("Auto connect"),
                               uikit::kControlStateNormal);
  autoConnectButton_->setAction(
      [this](uikit::Button*) { switchToBonjourPressed(); });
  IPTextField_->setPlaceholder(localized::Text("<IP address>"));
  portTextField_->setPlaceholder(localized::Text("<Port>"));
  IPLabel_->setText(localized::Text("IP address"));
  portLabel_->setText(localized::Text("Port"));
}

void ManualConnectViewController::viewDidAppear(bool) {
  if (BaseTransport* transport = CurrentTransport()) {
    transport->registerReceiver(this);
    registered_ = true;
  }
}

// Unregisters before disconnecting, so the screen is no longer a receiver when it cancels its own
// attempt. A transport in a state other than connecting is left as it is, so an established
// connection outlives the form.
void ManualConnectViewController::viewWillDisappear(bool) {
  BaseTransport* transport = CurrentTransport();
  if (!transport)
    return;
  transport->unregisterReceiver(this);
  registered_ = false;
  if (transport->state() == kTransportStateConnecting)
    transport->disconnect();
}

// The cast is unchecked: it holds only for the two fields after viewDidLoad has given them their
// buttons.
uikit::Button* ManualConnectViewController::ClearButton(
    uikit::TextField* field) {
  return static_cast<uikit::Button*>(field->subviews().front());
}

void ManualConnectViewController::connectPressed() {
  BaseTransport* transport = CurrentTransport();
  if (!Settings::isManualConnectFullyFilled() || !transport) {
    PHONE_LOG(kLogInfo, "Not enough data");
    WrongIPorPortAlert();
    return;
  }
  PHONE_LOG(kLogInfo, "Connect by IP and port");
  // addrVal fills this in network byte order while portVal gives the port in host order; both are
  // handed on unchanged.
  uint32_t address = 0;
  uint16_t port = 0;
  // A stored text the scan let through may still not convert: the
  // transport is only asked with values that did.
  if (addrVal(StoredText(kSettingManualIP), &address) != 4 ||
      portVal(StoredText(kSettingManualPort), &port) != 2 || port == 0) {
    WrongIPorPortAlert();
    return;
  }
  // Drops an earlier connection or attempt before the new one is made.
  transport->disconnect();
  transport->connectToAddress(address, port);
}

void ManualConnectViewController::switchToBonjourPressed() {
  if (switchToBonjourAction_)
    switchToBonjourAction_();
}

// Stores the empty text at once instead of waiting for the editing to end.
void ManualConnectViewController::clearIPPressed() {
  IPTextField_->setText("");
  ClearButton(IPTextField_)->setHidden(true);
  saveIP();
}

void ManualConnectViewController::clearPortPressed() {
  portTextField_->setText("");
  ClearButton(portTextField_)->setHidden(true);
  savePort();
}

void ManualConnectViewController::saveIP() {
  Settings::setString(IPTextField_->text(), kSettingManualIP);
  Settings::synchronize();
}

void ManualConnectViewController::savePort() {
  Settings::setString(portTextField_->text(), kSettingManualPort);
  Settings::synchronize();
}

// Runs before the edit is applied, so it works out whether the text is about to become empty. With
// "80" in the field, deleting 2 characters from 0 hides the clear button, while deleting 1 from 1
// leaves "8" and shows it. Every edit is allowed and turns a red text white again; validity is
// judged when editing ends.
bool ManualConnectViewController::textFieldShouldChangeCharacters(
    uikit::TextField* field,
    size_t location,
    size_t length,
    const std::string& replacement) {
  field->setTextColor("white");
  const bool clears_all =
      replacement.empty() && location == 0 && length >= field->text().size();
  ClearButton(field)->setHidden(clears_all);
  return true;
}

// The first responder may be a field outside this form, which must not be checked or recoloured
// here.
uikit::TextField* ManualConnectViewController::EditedField() const {
  uikit::TextField* edited = uikit::TextField::firstResponder();
  return edited == IPTextField_ || edited == portTextField_ ? edited : nullptr;
}

bool ManualConnectViewController::IsAcceptable(uikit::TextField* field) const {
  const std::string& text = field->text();
  if (field == IPTextField_)
    return text.empty() || isValidAddress(text);
  return text.empty() || isValidPort(text);
}

// Returning true lets the focus go. An unacceptable text is not saved, so the previous stored
// value stays, and the focus goes only while textFieldShouldReturn has its flag set.
bool ManualConnectViewController::textFieldShouldEndEditing(
    uikit::TextField* field) {
  if (field != IPTextField_ && field != portTextField_)
    return true;
  if (IsAcceptable(field)) {
    if (field == IPTextField_) {
      PHONE_LOG(kLogInfo, "Saving IP value");
      saveIP();
    } else {
      PHONE_LOG(kLogInfo, "Saving port value");
      savePort();
    }
    return true;
  }
  field->setTextColor("red");
  return byReturnButton;
}

bool ManualConnectViewController::textFieldShouldReturn(uikit::TextField*) {
  uikit::TextField* field = EditedField();
  // Without the flag, textFieldShouldEndEditing would refuse the resignFirstResponder calls below
  // for an invalid text. It is cleared before returning, or a later move to another field could
  // leave invalid text behind.
  byReturnButton = true;
  if (field && !IsAcceptable(field)) {
    field->setTextColor("red");
    // Editing ends and starts again on the same field, so the user is back in the wrong text once
    // the alert is gone.
    field->resignFirstResponder();
    field->becomeFirstResponder();
    WrongIPorPortAlert();
  } else if (field) {
    // Resigning is what saves the value, through textFieldShouldEndEditing.
    field->resignFirstResponder();
  }
  byReturnButton = false;
  return false;
}

}  // namespace phone
