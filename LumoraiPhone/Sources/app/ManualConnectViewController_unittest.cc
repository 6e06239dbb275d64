/*
 * Checks the address and port text helpers first, then the form built on them, driven by typing,
 * return and taps on its controls. The form tests share the process-wide settings, first responder
 * and alert stack, so the fixture resets all three around each test. Screens read the settings
 * when their view is first built, so a test stores its values before calling view().
 */
#include "LumoraiPhone/Sources/app/ManualConnectViewController.h"

#include <arpa/inet.h>
#include <unistd.h>

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "LumoraiPhone/Sources/Settings.h"
#include "LumoraiPhone/Sources/app/NSString+INETSupport.h"
#include "platform/defaults/user_defaults.h"
#include "platform/uikit/application.h"

namespace phone {
namespace {

TEST(INETSupportTest, AddressAndPortTexts) {
  // The refused rows cover a number above 255, a missing part, trailing characters, a sign, a
  // group of four digits, an empty text and bytes outside ASCII.
  const struct {
    const char* text;
    bool valid;
  } kAddresses[] = {
      {"192.168.1.10", true},
      {"0.0.0.0", true},
      {"192.168.1.256", false},
      {"1.2.3", false},
      {"1.2.3.4a", false},
      {"1.2.3.4 ", false},
      {"-1.2.3.4", false},
      {"1234.1.1.1", false},
      {"", false},
      {"1.2.3.4\xc3\xa9", false},
  };
  for (const auto& c : kAddresses)
    EXPECT_EQ(c.valid, isValidAddress(c.text)) << c.text;

  // Empty text is valid and converts to 0, yet a written "0" is refused. A leading plus or space
  // is accepted, and 65536 fails instead of wrapping to 0.
  const struct {
    const char* text;
    bool valid;
    int value;  // from portVal, when valid
  } kPorts[] = {
      {"", true, 0},     {"65535", true, 65535}, {"+80", true, 80},
      {" 80", true, 80}, {"0", false, 0},        {"65536", false, 0},
      {"80a", false, 0}, {"-5", false, 0},       {"x80", false, 0},
  };
  for (const auto& c : kPorts) {
    EXPECT_EQ(c.valid, isValidPort(c.text)) << c.text;
    // Starts at 1 so that the 0 expected for the empty text shows that portVal really wrote it.
    uint16_t port = 1;
    EXPECT_EQ(c.valid ? 2 : -1, portVal(c.text, &port)) << c.text;
    if (c.valid) {
      EXPECT_EQ(c.value, port) << c.text;
    }
  }

  // Texts the scan lets through that do not convert.
  uint32_t address = 0;
  EXPECT_TRUE(isValidAddress(" 1.2.3.4"));
  EXPECT_EQ(-1, addrVal(" 1.2.3.4", &address));
  // A leading zero is ambiguous: inet_aton reads 010 as octal 8, a person as 10. The conversion
  // refuses it.
  EXPECT_TRUE(isValidAddress("010.0.0.1"));
  EXPECT_EQ(-1, addrVal("010.0.0.1", &address));
  ASSERT_EQ(4, addrVal("10.1.2.3", &address));
  // The bytes lie in memory as 10, 1, 2, 3, which is network order on any host.
  EXPECT_EQ(htonl(0x0a010203), address);
  EXPECT_EQ("10.1.2.3", stringWithIP(address).value_or(""));
  EXPECT_EQ("5000", stringWithPort(5000));
}

class ManualConnectTest : public testing::Test {
 protected:
  // The process id in the name keeps test runs going on at the same time from sharing one defaults
  // file.
  static void SetUpTestSuite() {
    defaults::UserDefaults::SetStandardProgram("phone_manual_test_" +
                                               std::to_string(getpid()));
  }
  static void TearDownTestSuite() {
    unlink(defaults::UserDefaults::Standard().path().c_str());
  }
  // Removes the keys instead of storing "", so that Stored() can tell an untouched key from a
  // cleared one.
  void SetUp() override {
    Settings::removeObjectForKey(kSettingManualIP);
    Settings::removeObjectForKey(kSettingManualPort);
  }
  void TearDown() override {
    if (uikit::TextField* field = uikit::TextField::firstResponder()) {
      // A form field refuses to give up the focus with invalid text, so it is emptied before it
      // resigns.
      field->setText("");
      field->resignFirstResponder();
    }
    // Alerts belong to the shared application and would otherwise show up in the next test's
    // AlertTitle().
    while (uikit::AlertView* alert = uikit::Application::shared().topAlert())
      alert->dismissWithClickedButtonIndex(0, false);
  }
  // "(none)" means nothing was stored, while "" means an empty text was.
  static std::string Stored(const char* key) {
    defaults::ObjectPtr value = Settings::stringForKey(key);
    return value ? value->string() : "(none)";
  }
  static std::string AlertTitle() {
    uikit::AlertView* alert = uikit::Application::shared().topAlert();
    return alert ? alert->title() : "";
  }
};

TEST_F(ManualConnectTest, StoredValuesFillTheForm) {
  // The address is shown as stored; a port that is 0, too large or not a number leaves its field
  // empty, with the clear button hidden.
  const struct {
    const char* ip;
    const char* port;
    const char* shown_port;
  } kCases[] = {
      {"10.0.0.2", "5000", "5000"},
      {"", "0", ""},
      {"10.0.0.2", "70000", ""},
      {"10.0.0.2", "x", ""},
  };
  for (const auto& c : kCases) {
    Settings::setString(c.ip, kSettingManualIP);
    Settings::setString(c.port, kSettingManualPort);
    ManualConnectViewController screen;
    screen.view();
    EXPECT_EQ(c.ip, screen.IPTextField()->text());
    EXPECT_EQ(c.shown_port, screen.portTextField()->text()) << c.port;
    EXPECT_EQ(screen.portTextField()->text().empty(),
              screen.portTextField()->subviews().front()->hidden());
  }
}

// An invalid text keeps the focus unless return ends the editing, which
// alerts; a valid one is stored when its editing ends.
TEST_F(ManualConnectTest, EditingEndsOnlyWithAcceptableText) {
  ManualConnectViewController screen;
  screen.view();
  uikit::TextField* ip = screen.IPTextField();
  uikit::TextField* port = screen.portTextField();

  ASSERT_TRUE(ip->type("1.2.3.400"));
  // Focusing the port field asks the address field to end its editing, which 400 in the last group
  // prevents.
  EXPECT_FALSE(port->becomeFirstResponder());
  EXPECT_TRUE(ip->isFirstResponder());
  EXPECT_EQ("red", ip->textColor());
  EXPECT_EQ("(none)", Stored(kSettingManualIP));

  ip->pressReturn();
  EXPECT_TRUE(ip->isFirstResponder());
  EXPECT_EQ("Manual.wrongIPorPort.title", AlertTitle());
  // Dismissed here so that the empty AlertTitle() further down shows that a valid return raises no
  // alert.
  uikit::Application::shared().topAlert()->dismissWithClickedButtonIndex(0,
                                                                         false);

  ASSERT_TRUE(ip->type("10.0.0.7"));
  EXPECT_EQ("white", ip->textColor());
  // Typing in the port field moves the focus there, and that ends and saves the address.
  EXPECT_TRUE(port->type("5000"));
  EXPECT_EQ("10.0.0.7", Stored(kSettingManualIP));
  port->pressReturn();
  EXPECT_FALSE(port->isFirstResponder());
  EXPECT_EQ("5000", Stored(kSettingManualPort));
  EXPECT_EQ("", AlertTitle());

  // The clear button stores the empty text at once.
  ASSERT_FALSE(port->subviews().front()->hidden());
  // Editing has already ended, so the stored text can change only through the button's own save.
  static_cast<uikit::Button*>(port->subviews().front())->tap();
  EXPECT_EQ("", Stored(kSettingManualPort));
  EXPECT_TRUE(port->subviews().front()->hidden());
}

// Without a usable stored address and port Connect only alerts.
TEST_F(ManualConnectTest, ConnectNeedsConvertibleValues) {
  const char* const kAddresses[] = {"", " 1.2.3.4", "010.0.0.1"};
  for (const char* address : kAddresses) {
    Settings::setString(address, kSettingManualIP);
    Settings::setString("5000", kSettingManualPort);
    ManualConnectViewController screen;
    screen.view();
    screen.connectPressed();
    EXPECT_EQ("Manual.wrongIPorPort.title", AlertTitle()) << address;
    // Dismissed in each round, so the next title comes from the next press and not from a leftover
    // alert.
    uikit::Application::shared().topAlert()->dismissWithClickedButtonIndex(
        0, false);
  }
}

}  // namespace
}  // namespace phone
