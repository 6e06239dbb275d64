/*
 * Runs a real SettingsController on a headless toolkit, with lambdas standing for the transport.
 * The tests act as the user by setting window fields and calling the window's actions, then
 * compare the stored settings, the recorded alerts and the window's contents. The fixture has
 * already stored a name and port and shown the window when a test body starts.
 */
#include "LumoraMac/Sources/SettingsController.h"

#include <unistd.h>

#include <string>
#include <vector>

#include "LumoraMac/Sources/HostSettings.h"
#include "LumoraMac/Sources/LumoraMacAppDelegate.h"
#include "base/cocoa_settings.h"
#include "gtest/gtest.h"
#include "platform/appkit/headless/headless_toolkit.h"
#include "platform/defaults/user_defaults.h"

namespace {

using defaults::Object;
using Folder = appkit::SettingsWindowView::Folder;
using Checkbox = appkit::SettingsWindowView::Checkbox;

// Members are built in declaration order: the controller needs toolkit_, and window_ can be
// fetched only after the controller has created the settings window.
class SettingsControllerTest : public ::testing::Test {
 protected:
  // The body runs after the controller is built, which works because its constructor reads no
  // settings; show() does, so it comes last. The process id in the program name keeps parallel
  // runs apart, and the removals clear values left under the same name.
  SettingsControllerTest() {
    defaults::UserDefaults::SetStandardProgram("settings_test_" +
                                               std::to_string(getpid()));
    for (const char* key :
         {kSettingBonjourName, kSettingListeningPort, kSettingMoviesPath,
          kSettingPicturesPath, kSettingAuthList, kSettingListeningPortAuto})
      CocoaSettings::removeObjectForKey(key);
    LumoraMacAppDelegate::setupDefaults();
    CocoaSettings::setString("Desk", kSettingBonjourName);
    CocoaSettings::setString("6000", kSettingListeningPort);
    controller_.show();
  }

  appkit::HeadlessToolkit toolkit_;
  // Counts calls to restart_transport, so a test can tell a restart from a mere store.
  int restarts_ = 0;
  std::vector<std::string> addresses_ = {"127.0.0.1", "192.168.1.20",
                                         "10.0.0.7"};
  // The reported port, 41000, differs from the stored 6000 so that a test can tell which one is
  // displayed. Addresses are returned afresh on each call, letting a test change them later.
  SettingsController controller_{&toolkit_,
                                 {[this] { ++restarts_; }, [] { return 41000; },
                                  [this] { return addresses_; }}};
  appkit::HeadlessSettingsWindow* window_ = toolkit_.settings_window();
};

// Covers both limits and their neighbours, then what strtol tolerates: leading space and plus sign
// pass, while trailing space, letters, empty text, non-ASCII bytes and negative numbers fail.
TEST_F(SettingsControllerTest, PortNumbers) {
  const struct {
    const char* text;
    bool valid;
  } cases[] = {
      {"1023", false},  {"1024", true},
      {"65535", true},  {"65536", false},
      {"80a", false},   {"", false},
      {" 2000", true},  {"+2000", true},
      {"2000 ", false}, {"\xD9\xA2\xD9\xA0\xD9\xA0\xD9\xA0", false},
      {"-2000", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SettingsController::validatePortNumber(c.text), c.valid)
        << "\"" << c.text << "\"";
  }
}

// The steps build on each other, so counts are running totals and the stored values carry over. "
// 7000" is stored with its space, as typed. In the last step "80" is below 1024: restarts stay at
// 2, the store keeps "Office", and one sheet appears.
TEST_F(SettingsControllerTest, ApplyStoresAndRestartsOnlyWhenValid) {
  EXPECT_EQ(window_->BonjourName(), "Desk");
  EXPECT_EQ(window_->ServicePort(), "6000");
  const struct {
    const char* name;
    const char* port;
    int restarts;  // so far
    const char* stored_name;
    const char* stored_port;
    size_t sheets;  // so far
  } steps[] = {
      // Unchanged values restart all the same.
      {"Desk", "6000", 1, "Desk", "6000", 0},
      {"Office", " 7000", 2, "Office", " 7000", 0},
      {"Elsewhere", "80", 2, "Office", " 7000", 1},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.port);
    window_->SetBonjourName(step.name);
    window_->SetServicePort(step.port);
    window_->actions().apply();
    EXPECT_EQ(restarts_, step.restarts);
    EXPECT_EQ(CocoaSettings::objectForKey(kSettingBonjourName)->string(),
              step.stored_name);
    EXPECT_EQ(CocoaSettings::objectForKey(kSettingListeningPort)->string(),
              step.stored_port);
    EXPECT_EQ(toolkit_.headless_alerts().shown().size(), step.sheets);
  }
  const auto& sheet = toolkit_.headless_alerts().shown()[0];
  EXPECT_FALSE(sheet.modal);
  // The controller passes itself as the receiver, so the sheet must hang on its own settings
  // window.
  EXPECT_EQ(sheet.parent, window_);
  EXPECT_EQ(sheet.message, "Bad service port");
}

// The second show() does not reload the fields, so the old values can come only from the reset on
// closing.
TEST_F(SettingsControllerTest, ClosingDropsUnappliedEdits) {
  window_->SetBonjourName("Typed");
  window_->SetServicePort("9999");
  window_->Close();
  EXPECT_EQ(CocoaSettings::objectForKey(kSettingBonjourName)->string(), "Desk");
  controller_.show();
  EXPECT_EQ(window_->BonjourName(), "Desk");
  EXPECT_EQ(window_->ServicePort(), "6000");
}

TEST_F(SettingsControllerTest, AddressesWithoutLoopback) {
  EXPECT_EQ(window_->addresses(),
            (std::vector<std::string>{"192.168.1.20", "10.0.0.7"}));
  // The window keeps its earlier list until makeIPList() asks the host again; with loopback alone
  // the list ends up empty.
  addresses_ = {"127.0.0.1"};
  controller_.makeIPList();
  EXPECT_TRUE(window_->addresses().empty());
}

// Each folder goes through the panel twice: a cancelled choice must leave the store alone, and a
// confirmed one must store the full path but display its last component.
TEST_F(SettingsControllerTest, FolderPanelStoresUnderItsKey) {
  const struct {
    Folder folder;
    const char* key;
  } cases[] = {{Folder::kMovies, kSettingMoviesPath},
               {Folder::kPictures, kSettingPicturesPath}};
  for (const auto& c : cases) {
    // The fixture removed both folder keys, so this value comes from setupDefaults(), and the
    // panel should open there.
    const std::string before = CocoaSettings::objectForKey(c.key)->string();
    window_->actions().change_folder(c.folder);
    appkit::HeadlessFolderPanel* panel = toolkit_.folder_panel();
    ASSERT_TRUE(panel->open());
    EXPECT_EQ(panel->parent(), window_);
    EXPECT_EQ(panel->start_folder(), before);
    panel->Finish(false, "/tmp/ignored");
    EXPECT_EQ(CocoaSettings::objectForKey(c.key)->string(), before);

    window_->actions().change_folder(c.folder);
    // Uses the panel pointer from the first round, since the controller keeps one panel for its
    // lifetime.
    panel->Finish(true, "/srv/media/Chosen");
    EXPECT_EQ(CocoaSettings::objectForKey(c.key)->string(),
              "/srv/media/Chosen");
    EXPECT_EQ(window_->folder(c.folder), "Chosen");
  }
}

TEST_F(SettingsControllerTest, SwitchesAndDevicesAreStoredAtOnce) {
  window_->actions().toggle(Checkbox::kMirrorImage, true);
  EXPECT_TRUE(CocoaSettings::boolForKey(kSettingMirrorImage));
  window_->actions().toggle(Checkbox::kShowWindowAtStartup, false);
  EXPECT_FALSE(CocoaSettings::boolForKey(kSettingShowWindowAtStartup));

  CocoaSettings::setDictionary(
      Object::MakeDictionary({{"UID-A", Object::String("Phone A")},
                              {"UID-B", Object::String("Phone B")}}),
      kSettingAuthList);
  // The list was written directly to the store, so the page must be shown again before the window
  // knows the devices.
  controller_.showPageAuthList();
  ASSERT_EQ(window_->devices().size(), 2u);
  window_->actions().remove_device("UID-A");
  auto list = CocoaSettings::dictionaryForKey(kSettingAuthList)->dictionary();
  EXPECT_EQ(list.count("UID-A"), 0u);
  EXPECT_EQ(list.count("UID-B"), 1u);
  // Checks the window as well as the store, because removal has to refresh the displayed list
  // itself.
  EXPECT_EQ(
      window_->devices(),
      (std::vector<appkit::SettingsWindowView::Device>{{"UID-B", "Phone B"}}));
}

// The page is shown after each toggle because the switch alone only stores its value. Expecting
// 41000 proves the note uses the live port, not the stored one.
TEST_F(SettingsControllerTest, NetworkPageNamesThePortListenedOn) {
  window_->actions().toggle(Checkbox::kListeningPortAuto, true);
  controller_.showPageNetwork();
  EXPECT_EQ(window_->note(), "Listening on port 41000");
  window_->actions().toggle(Checkbox::kListeningPortAuto, false);
  controller_.showPageNetwork();
  EXPECT_EQ(window_->note(), "");
}

}  // namespace
