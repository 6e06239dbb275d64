// The manual connect form: an IPv4 address and a port, checked as they are
// typed and stored as "IP" and "Port" when editing of a field ends; Connect
// connects the transport to the stored values. An invalid field keeps the
// focus (its text red) unless the return key ends the editing, which shows
// "Manual.wrongIPorPort". The screen is a receiver of the transport while
// it is shown, and leaving it cancels a connection still being made.
// Main thread only.
#ifndef LUMORAIPHONE_SOURCES_APP_MANUALCONNECTVIEWCONTROLLER_H_
#define LUMORAIPHONE_SOURCES_APP_MANUALCONNECTVIEWCONTROLLER_H_

#include <functional>
#include <memory>

#include "LumoraiPhone/Sources/transport/TransportDelegate.h"
#include "platform/uikit/view.h"
#include "platform/uikit/view_controller.h"

namespace phone {

class ManualConnectViewController : public uikit::ViewController,
                                    public uikit::TextFieldDelegate,
                                    public TransportDelegate {
 public:
  ManualConnectViewController();
  ~ManualConnectViewController() override;

  uikit::TextField* IPTextField() const { return IPTextField_; }
  uikit::TextField* portTextField() const { return portTextField_; }
  uikit::Button* connectButton() const { return connectButton_; }
  uikit::Button* autoConnectButton() const { return autoConnectButton_; }

  void setSwitchToBonjourAction(std::function<void()> action) {
    switchToBonjourAction_ = std::move(action);
  }

  void connectPressed();
  void switchToBonjourPressed();
  void clearIPPressed();
  void clearPortPressed();
  void saveIP();
  void savePort();

  // uikit::TextFieldDelegate.
  bool textFieldShouldChangeCharacters(uikit::TextField* field,
                                       size_t location,
                                       size_t length,
                                       const std::string& replacement) override;
  bool textFieldShouldEndEditing(uikit::TextField* field) override;
  bool textFieldShouldReturn(uikit::TextField* field) override;

 protected:
  std::unique_ptr<uikit::View> loadView() override;
  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

 private:
  // The field's clear button.
  static uikit::Button* ClearButton(uikit::TextField* field);
  // The field being edited, if it is one of the two, and whether its text
  // is empty or valid.
  uikit::TextField* EditedField() const;
  bool IsAcceptable(uikit::TextField* field) const;

  uikit::Label* IPLabel_ = nullptr;
  uikit::TextField* IPTextField_ = nullptr;
  uikit::Label* portLabel_ = nullptr;
  uikit::TextField* portTextField_ = nullptr;
  uikit::Button* connectButton_ = nullptr;
  uikit::Button* autoConnectButton_ = nullptr;
  std::function<void()> switchToBonjourAction_;
  bool byReturnButton = false;
  bool registered_ = false;
};

}  // namespace phone

#endif  // LUMORAIPHONE_SOURCES_APP_MANUALCONNECTVIEWCONTROLLER_H_
