/*
 * Runs the whole desktop host in one process against fakes: a headless toolkit, a recorded audio
 * driver, a fake service registry and scripted phones on loopback sockets. A typical test stores
 * settings, launches the delegate, connects a phone, sends it through authorisation and then
 * checks messages, buttons, files or settings. Host and phones share one thread, so nothing moves
 * unless the helpers turn the run loop and poll the phones. Settings live in a store shared by the
 * tests of the process, so each fixture empties it before launching. Derived fixtures add folders
 * for recordings or a local web server.
 */
#include "LumoraMac/Sources/LumoraMacAppDelegate.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "LumoraMac/Sources/HostSettings.h"
#include "LumoraMac/Sources/HostStrings.h"
#include "LumoraMac/Sources/ScriptCommands.h"
#include "LumoraMac/Sources/VideoPreviewView.h"
#include "base/cocoa_settings.h"
#include "base/four_char_code.h"
#include "base/sys_info.h"
#include "base/test/scoped_test_dir.h"
#include "base/values.h"
#include "components/audio/device/audio_driver.h"
#include "components/message_bytes.h"
#include "components/message_parser.h"
#include "components/recorder/ff_video_file.h"
#include "components/video/host/video_driver.h"
#include "components/video/test/test_jpeg.h"
#include "components/video/video_messages.h"
#include "gtest/gtest.h"
#include "lumora_build_config.h"
#include "platform/appkit/headless/headless_toolkit.h"
#include "platform/cf/run_loop.h"
#include "platform/defaults/user_defaults.h"
#include "platform/dnssd/fake_service.h"
#include "tests/host_app/host_test_util.h"
#include "tests/http/loopback_http_server.h"
#include "tests/peer/scripted_peer.h"
#include "transport/transport.h"
#include "transport/transport_constants.h"

namespace {

using appkit::HeadlessAuthRequestWindow;
using appkit::ToolButtonId;
using defaults::Object;
using transport::test::ScriptedPeer;
using Choice = HeadlessAuthRequestWindow::Choice;

// FreshSettings() removes just these keys, so a setting missing here would carry its value from
// one test into the next.
const char* const kHostKeys[] = {
    kSettingAuthList,
    kSettingMoviesPath,
    kSettingPicturesPath,
    kSettingBonjourName,
    kSettingListeningPort,
    kSettingListeningPortAuto,
    kSettingCheckForUpdatesAtStartup,
    kSettingShowWindowAtStartup,
    kSettingLastUpdateCheckDate,
    kSettingCrashFlag,
    kSettingMirrorImage,
    kSettingClientPlatform,
    kSettingClientSystem,
    kSettingVersion,
    kSettingWebHost,
};

// A store of this test binary's own, emptied for each test.
void FreshSettings() {
  // The process id in the name keeps two runs of this binary at the same time from sharing a
  // store.
  defaults::UserDefaults::SetStandardProgram("host_app_test_" +
                                             std::to_string(getpid()));
  // The name is the same for every test of one process, so choosing the store does not empty it;
  // the keys have to be removed one by one.
  for (const char* key : kHostKeys)
    CocoaSettings::removeObjectForKey(key);
}

// Stands in for the audio devices and notes the order in which the host drives them. Open and
// start report success, so the host goes on as with a working device.
class RecordingAudioDriver : public component::AudioDriver {
 public:
  // Launch() clears this list, so tests see the calls made since the host was up.
  std::vector<std::string> calls;

 private:
  bool DoOpen() override {
    calls.push_back("open");
    return true;
  }
  void DoClose() override { calls.push_back("close"); }
  bool DoStart() override {
    calls.push_back("start");
    return true;
  }
  void DoStop() override { calls.push_back("stop"); }
};

// Builds what a phone sends to ask for admission: a message of type 1 with the UID as field 1 and
// the device name as field 2. An empty UID is allowed and is used by one of the decision cases.
std::vector<signed char> AuthRequest(const std::string& uid,
                                     const std::string& name) {
  component::MessageParser msg(1);
  msg.WriteString(1, uid);
  msg.WriteString(2, name);
  return component::MessageBytes(msg);
}

// The result words of the authorisation answers `phone` received.
std::vector<int> AuthAnswers(const ScriptedPeer& phone) {
  std::vector<int> answers;
  for (const ScriptedPeer::Message& message : phone.received()) {
    // The result is read as the single byte at offset 16, so a payload needs at least 17 bytes;
    // shorter ones are skipped. One byte is enough for the values compared here, 0 and 1.
    if (message.id == transport::kAuthComponentID &&
        message.payload.size() >= 17)
      answers.push_back(message.payload[16]);
  }
  return answers;
}

// The action types `phone` received, in order.
std::vector<unsigned int> Actions(const ScriptedPeer& phone) {
  std::vector<unsigned int> types;
  for (const ScriptedPeer::Message& message : phone.received()) {
    // Messages of the other components are dropped, so sizes and counts taken from the result
    // concern actions alone.
    if (message.id != transport::kActionComponentID)
      continue;
    const component::MessageParser msg(
        reinterpret_cast<const char*>(message.payload.data()),
        static_cast<int>(message.payload.size()), false);
    types.push_back(msg.type());
  }
  return types;
}

// A 64 x 48 picture in the phone's newer form.
std::vector<signed char> Picture() {
  // The picture is plain grey, since the tests look at its size and arrival and not at its
  // content. The frame's width and height must agree with those given to TestJpeg().
  component::VideoFrameData frame;
  frame.width = 64;
  frame.height = 48;
  frame.key_frame = true;
  frame.format = base::FourCharCode("jpeg");
  frame.data =
      component::test::TestJpeg(64, 48, [](int, int) { return 0x808080u; });
  component::MessageParser msg(component::kVideoFrameMessage);
  component::WriteVideoFrame(frame, &msg);
  return component::MessageBytes(msg);
}

// An action carries no fields; its message type is the whole request. In the tests 1 starts a
// recording, 2 stops it, and 5 is one the host does not know.
std::vector<signed char> Action(unsigned int type) {
  return component::MessageBytes(component::MessageParser(type));
}

// Holds the host, its surroundings and the phones. The constructor only prepares settings; a test
// can change them before it calls Launch(), which is how start-up behaviour is varied.
class LumoraMacAppDelegateTest : public ::testing::Test {
 protected:
  LumoraMacAppDelegateTest() {
    // Has to come first: it selects the store that the following lines write to, and it would wipe
    // them if it came later.
    FreshSettings();
    port_ = host_test::FreePort();
    // A port found free a moment ago keeps the host off the default 54321, which another program
    // or test run may be using.
    CocoaSettings::setString(std::to_string(port_), kSettingListeningPort);
    // Nothing leaves the machine: no check at start-up, and a web host
    // that refuses.
    CocoaSettings::setBool(false, kSettingCheckForUpdatesAtStartup);
    CocoaSettings::setString("http://127.0.0.1:1", kSettingWebHost);
    localized::SetTable(HostStringTable());
  }
  // Ends a host that the test left running. A test that terminates the host itself must also reset
  // delegate_, or termination would run a second time here.
  ~LumoraMacAppDelegateTest() override {
    if (delegate_)
      delegate_->applicationWillTerminate();
  }

  void Launch() {
    // Comes before the delegate is made, because defaults must be registered before anything reads
    // a setting. Values stored by the test beforehand are kept, apart from those the migration
    // changes.
    LumoraMacAppDelegate::setupDefaults();
    delegate_ = std::make_unique<LumoraMacAppDelegate>(
        LumoraMacAppDelegate::Environment{&toolkit_, services_.factory(),
                                          &audio_});
    delegate_->applicationDidFinishLaunching();
    // Drops whatever launching did to the driver, so the expected call lists begin with the first
    // phone.
    audio_.calls.clear();
  }

  // Serves the host and takes in what the phones got until `done` holds;
  // false after ten seconds.
  bool RunUntil(const std::function<bool()>& done) {
    const auto end =
        std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The condition is tested before the first pass, so one that already holds returns at once
    // without serving anything. Callers need a condition that is false until the awaited event.
    while (!done()) {
      if (std::chrono::steady_clock::now() > end)
        return false;
      // Short slices of at most 10 ms let the host and the phones take turns; a longer one would
      // delay the phones' polling and with it the whole exchange.
      loop_->RunInMode(cf::kDefaultMode, 0.01, true);
      for (auto& phone : phones_)
        phone->Poll();
    }
    return true;
  }
  // Serves for a few quiet passes, for things that must not happen.
  void Settle() {
    // Twenty passes of at most 5 ms each, so about a tenth of a second of waiting. An event that
    // must not happen has this long to show itself.
    for (int i = 0; i < 20; ++i) {
      loop_->RunInMode(cf::kDefaultMode, 0.005, true);
      for (auto& phone : phones_)
        phone->Poll();
    }
  }

  // A phone that passed the handshake, with or without its information
  // block.
  ScriptedPeer* ConnectPhone(bool with_info = true) {
    // Takes the port from the transport and not from the settings, so it follows wherever the host
    // listens. The phone stays in phones_ until the test ends, which keeps the returned pointer
    // valid after a hang-up and after more phones are added.
    phones_.push_back(
        transport::test::ConnectPeer(delegate_->transport()->GetLocalPort()));
    ScriptedPeer* phone = phones_.back().get();
    auto version = transport::test::PeerVersion(2, 0, 1);
    auto info = transport::test::PhoneInfo(LUMORA_APP_ID, version);
    phone->SendHandshake(LUMORA_APP_ID, version, 1,
                         with_info ? info.get() : nullptr);
    // Waits for any connection, so an earlier phone must have been hung up first; otherwise the
    // wait would end before the new phone was taken in.
    EXPECT_TRUE(RunUntil([this] { return delegate_->connected(); }));
    return phone;
  }
  void Ask(ScriptedPeer* phone,
           const std::string& uid,
           const std::string& name) {
    phone->SendMessage(transport::kAuthComponentID, AuthRequest(uid, name));
  }
  // Returns once the host has noticed the loss, not just when the socket is closed. The next
  // ConnectPhone() relies on that.
  void Hangup(ScriptedPeer* phone) {
    phone->Close();
    EXPECT_TRUE(RunUntil([this] { return !delegate_->connected(); }));
  }

  // Writes the list as a UID to name dictionary and replaces the whole of it, so the given device
  // is the one entry afterwards.
  void RememberDevice(const std::string& uid) {
    CocoaSettings::setDictionary(
        Object::MakeDictionary({{uid, Object::String("Phone")}}),
        kSettingAuthList);
  }
  // A list that was never stored or has been removed counts as not holding the device.
  bool AuthListHas(const std::string& uid) {
    auto list = CocoaSettings::dictionaryForKey(kSettingAuthList);
    return list && list->dictionary().count(uid) > 0;
  }
  appkit::HeadlessToolButton* Button(ToolButtonId id) {
    return toolkit_.main_window()->headless_button(id);
  }
  HeadlessAuthRequestWindow* Dialog() { return toolkit_.auth_window(); }
  const std::string& StatusImage() { return toolkit_.status_item()->image(); }

  // Members are destroyed from last to first, so the phones go before the delegate, and the
  // delegate before the toolkit, services and audio driver that its Environment requires to
  // outlive it.
  cf::RunLoop* loop_ = cf::RunLoop::Current();
  appkit::HeadlessToolkit toolkit_;
  dnssd::FakeServices services_;
  RecordingAudioDriver audio_;
  int port_ = 0;
  std::unique_ptr<LumoraMacAppDelegate> delegate_;
  std::vector<std::unique_ptr<ScriptedPeer>> phones_;
};

// Checks what a user's first start finds, including the stored kind of each value and not just its
// reading.
TEST_F(LumoraMacAppDelegateTest, DefaultsOnAFreshStore) {
  // Empties the store again, since the fixture's constructor has already put a port, a web host
  // and a flag into it.
  FreshSettings();
  LumoraMacAppDelegate::setupDefaults();
  EXPECT_EQ(CocoaSettings::objectForKey(kSettingListeningPort)->string(),
            "54321");
  EXPECT_TRUE(
      CocoaSettings::objectForKey(kSettingAuthList)->dictionary().empty());
  const struct {
    const char* key;
    bool value;
  } flags[] = {
      {kSettingListeningPortAuto, true},
      {kSettingCheckForUpdatesAtStartup, true},
      {kSettingShowWindowAtStartup, true},
      {kSettingCrashFlag, false},
      {kSettingMirrorImage, false},
  };
  for (const auto& flag : flags) {
    auto value = CocoaSettings::objectForKey(flag.key);
    // The kind is checked as well, because a number or a string could read as the same flag
    // without being stored as a boolean.
    ASSERT_EQ(value->kind(), Object::Kind::kBoolean) << flag.key;
    EXPECT_EQ(value->boolean(), flag.value) << flag.key;
  }
  EXPECT_EQ(CocoaSettings::objectForKey(kSettingBonjourName)->string(),
            base::SysInfo::GetHostName());
  EXPECT_EQ(CocoaSettings::objectForKey(kSettingLastUpdateCheckDate)->kind(),
            Object::Kind::kDate);
  const std::string home = getenv("HOME");
  EXPECT_EQ(CocoaSettings::objectForKey(kSettingMoviesPath)->string(),
            home + "/Movies");
  EXPECT_EQ(CocoaSettings::objectForKey(kSettingPicturesPath)->string(),
            home + "/Pictures");
  EXPECT_EQ(CocoaSettings::objectForKey(kSettingVersion)->string(),
            LUMORA_HOST_VERSION);
  // Client details have no default; they appear when a phone has sent them.
  EXPECT_EQ(CocoaSettings::objectForKey(kSettingClientPlatform), nullptr);
}

// Runs setupDefaults() over stores of different ages. A port kept as a number becomes a string,
// the mirror setting survives only if the stored version equals the running one, and the chosen
// service name survives in each case.
TEST_F(LumoraMacAppDelegateTest, MigratesOlderSettings) {
  const struct {
    const char* name;
    const char* stored_version;  // null: none
    bool mirror_kept;
  } cases[] = {
      {"first run", nullptr, false},
      {"new version", "2.0.0.9", false},
      {"same version", LUMORA_HOST_VERSION, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FreshSettings();
    // Stored as an integer on purpose: 6000 must come back as the string "6000".
    CocoaSettings::setInteger(6000, kSettingListeningPort);
    CocoaSettings::setBool(true, kSettingMirrorImage);
    CocoaSettings::setString("Desk", kSettingBonjourName);
    if (c.stored_version)
      CocoaSettings::setString(c.stored_version, kSettingVersion);
    LumoraMacAppDelegate::setupDefaults();
    auto port = CocoaSettings::objectForKey(kSettingListeningPort);
    ASSERT_EQ(port->kind(), Object::Kind::kString);
    EXPECT_EQ(port->string(), "6000");
    EXPECT_EQ(CocoaSettings::boolForKey(kSettingMirrorImage), c.mirror_kept);
    EXPECT_EQ(CocoaSettings::objectForKey(kSettingBonjourName)->string(),
              "Desk");
    EXPECT_EQ(CocoaSettings::objectForKey(kSettingVersion)->string(),
              LUMORA_HOST_VERSION);
  }
}

// Covers both ends of the range: 65535 is taken as it is, while 0, 70000, a negative number and a
// word all fall back to 54321. The reading function is static, so no host is launched.
TEST_F(LumoraMacAppDelegateTest, OnlyPortsAreListenedOn) {
  const struct {
    const char* stored;
    int port;
  } cases[] = {
      {"6000", 6000}, {"65535", 65535}, {"70000", 54321},
      {"0", 54321},   {"-5", 54321},    {"none", 54321},
  };
  for (const auto& c : cases) {
    CocoaSettings::setString(c.stored, kSettingListeningPort);
    EXPECT_EQ(LumoraMacAppDelegate::storedListeningPort(), c.port) << c.stored;
  }
}

// Follows one host from start to orderly end with an accepted phone, so that termination has a
// connection, open audio and a published service to take down.
TEST_F(LumoraMacAppDelegateTest, LaunchAndTerminate) {
  CocoaSettings::setBool(true, kSettingCrashFlag);  // the last run crashed
  Launch();
  EXPECT_TRUE(delegate_->crash_flag());
  // The flag stays set while the host runs and is cleared by an orderly termination, as checked
  // further down. A run that ends in between leaves it set for the next one, which reads it
  // through crash_flag().
  EXPECT_TRUE(CocoaSettings::boolForKey(kSettingCrashFlag));

  // The stored port even with "ListeningPortAuto", and the service on it.
  EXPECT_EQ(delegate_->transport()->GetLocalPort(), port_);
  // Exactly one entry: launching publishes once, and "ListeningPortAuto", which is on by default,
  // causes no second listening at start-up.
  ASSERT_EQ(services_.log().size(), 1u);
  EXPECT_EQ(services_.log()[0], "publish " + base::SysInfo::GetHostName() +
                                    " _kestova_lumora._tcp local. " +
                                    std::to_string(port_));
  EXPECT_EQ(StatusImage(), "disconnected.png");
  EXPECT_EQ(toolkit_.status_item()->tool_tip(), "Kestova Lumora for iPhone");
  EXPECT_FALSE(Button(ToolButtonId::kVideo)->IsEnabled());
  EXPECT_FALSE(Button(ToolButtonId::kSnapshot)->IsEnabled());
  EXPECT_TRUE(Button(ToolButtonId::kSettings)->IsEnabled());
  EXPECT_EQ(Button(ToolButtonId::kVideoDir)->tool_tip(), "Open movies folder");
  EXPECT_TRUE(toolkit_.main_window()->IsVisible());

  RememberDevice("UID-KNOWN-0001");
  ScriptedPeer* phone = ConnectPhone();
  Ask(phone, "UID-KNOWN-0001", "Phone");
  // Waits for the acceptance, because that opens the audio; terminating earlier would leave
  // nothing in the driver's list to check.
  ASSERT_TRUE(RunUntil([&] { return AuthAnswers(*phone).size() == 1; }));
  delegate_->applicationWillTerminate();
  EXPECT_TRUE(RunUntil([&] { return phone->closed(); }));
  ASSERT_FALSE(phone->received().empty());
  // The farewell must be the last thing the phone got: a disconnect message with reason 0, sent
  // before the connection closes.
  EXPECT_EQ(transport::test::DisconnectReason(phone->received().back()), 0);
  EXPECT_FALSE(CocoaSettings::boolForKey(kSettingCrashFlag));
  // The units are stopped before they are closed, the reverse of how they were brought up.
  EXPECT_EQ(audio_.calls,
            (std::vector<std::string>{"open", "start", "stop", "close"}));
  EXPECT_EQ(services_.log().back(), "stop " + base::SysInfo::GetHostName());
  // Leaves nothing for the fixture's destructor to terminate again.
  delegate_.reset();
}

TEST_F(LumoraMacAppDelegateTest, HiddenAtStartUpUntilReopened) {
  CocoaSettings::setBool(false, kSettingShowWindowAtStartup);
  Launch();
  EXPECT_FALSE(toolkit_.main_window()->IsVisible());
  // The answer is false although the call does its work; the visible window in the next line is
  // the actual result.
  EXPECT_FALSE(delegate_->applicationShouldHandleReopen(false));
  EXPECT_TRUE(toolkit_.main_window()->IsVisible());
}

// Takes each row through two connections: the first checks the decision and its effects, the
// second whether the decision was remembered. "Allow always" without a UID accepts the phone but
// stores nothing, as there is no key to store it under, so the second connection asks again.
TEST_F(LumoraMacAppDelegateTest, AuthorisationDecisions) {
  const struct {
    const char* name;
    const char* uid;
    bool remembered;  // in "AuthList" before the request
    bool dialog;      // the dialog is shown
    Choice choice;    // pressed when it is
    int answer;       // 1 accepted, 0 rejected
    bool stored;      // in "AuthList" afterwards
    bool asks_next_time;
  } cases[] = {
      {"known device", "UID-KNOWN-0001", true, false, Choice::kAllow, 1, true,
       false},
      {"allow once", "UID-ONCE-00001", false, true, Choice::kAllow, 1, false,
       true},
      {"allow always", "UID-ALWAYS-001", false, true, Choice::kAllowAlways, 1,
       true, false},
      {"deny", "UID-DENY-00001", false, true, Choice::kDeny, 0, false, true},
      {"allow always without a UID", "", false, true, Choice::kAllowAlways, 1,
       false, true},
  };
  Launch();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.remembered)
      RememberDevice(c.uid);
    // The application is put in the background so that the dialog has something to bring forward;
    // the activation count is then compared with the one taken here.
    toolkit_.headless_application().Deactivate();
    const int activations = toolkit_.headless_application().activations();
    ScriptedPeer* phone = ConnectPhone();
    Ask(phone, c.uid, "TestPhone");
    if (c.dialog) {
      ASSERT_TRUE(RunUntil([&] { return Dialog()->IsVisible(); }));
      EXPECT_EQ(Dialog()->label(), "Device name: TestPhone");
      EXPECT_EQ(toolkit_.headless_application().activations(), activations + 1);
      // Nothing may be sent while the dialog is open; the answer has to wait for the button.
      EXPECT_TRUE(AuthAnswers(*phone).empty());
      Dialog()->Press(c.choice);
    }
    ASSERT_TRUE(RunUntil([&] { return !AuthAnswers(*phone).empty(); }));
    EXPECT_EQ(AuthAnswers(*phone), std::vector<int>{c.answer});
    EXPECT_FALSE(Dialog()->IsVisible());
    if (!c.dialog) {
      EXPECT_EQ(toolkit_.headless_application().activations(), activations);
    }
    EXPECT_EQ(AuthListHas(c.uid), c.stored);
    EXPECT_EQ(StatusImage(), c.answer ? "connected.png" : "disconnected.png");
    EXPECT_EQ(Button(ToolButtonId::kVideo)->IsEnabled(), c.answer == 1);
    EXPECT_EQ(Button(ToolButtonId::kSnapshot)->IsEnabled(), c.answer == 1);
    // Hanging up must bring the image and the buttons back whatever the decision was, so the
    // second half starts from the same state in each row.
    Hangup(phone);
    EXPECT_EQ(StatusImage(), "disconnected.png");
    EXPECT_FALSE(Button(ToolButtonId::kVideo)->IsEnabled());

    // The same device again.
    phone = ConnectPhone();
    Ask(phone, c.uid, "TestPhone");
    if (c.asks_next_time) {
      EXPECT_TRUE(RunUntil([&] { return Dialog()->IsVisible(); }));
    } else {
      EXPECT_TRUE(RunUntil([&] { return !AuthAnswers(*phone).empty(); }));
      EXPECT_FALSE(Dialog()->IsVisible());
    }
    // For rows that ask again the dialog is still open here; losing the phone closes it, so the
    // next row starts without one.
    Hangup(phone);
    // Drops what this row stored, so that no later row finds a remembered device it did not ask
    // for.
    CocoaSettings::removeObjectForKey(kSettingAuthList);
  }
}

// A device accepted without a question must be asked about once it has been taken off the list,
// even though the host has kept running and accepted it before.
TEST_F(LumoraMacAppDelegateTest, ForgottenDeviceIsAskedAgain) {
  Launch();
  RememberDevice("UID-KNOWN-0001");
  ScriptedPeer* phone = ConnectPhone();
  Ask(phone, "UID-KNOWN-0001", "Phone");
  ASSERT_TRUE(RunUntil([&] { return AuthAnswers(*phone).size() == 1; }));
  Hangup(phone);

  // Removed on the settings window's Auth List page.
  Button(ToolButtonId::kSettings)->Press();
  ASSERT_TRUE(toolkit_.settings_window()->IsVisible());
  // Calls the action behind the page directly, so the removal takes the same way through the
  // settings controller as a user's would.
  toolkit_.settings_window()->actions().remove_device("UID-KNOWN-0001");
  phone = ConnectPhone();
  Ask(phone, "UID-KNOWN-0001", "Phone");
  EXPECT_TRUE(RunUntil([&] { return Dialog()->IsVisible(); }));
  EXPECT_TRUE(AuthAnswers(*phone).empty());
}

// An answer belongs to the connection that was open when the dialog appeared. The host compares
// connections and not just whether some phone is connected, since here one is.
TEST_F(LumoraMacAppDelegateTest, AnswerAppliesOnlyToItsConnection) {
  Launch();
  ScriptedPeer* phone = ConnectPhone();
  Ask(phone, "UID-GONE-00001", "Gone");
  ASSERT_TRUE(RunUntil([&] { return Dialog()->IsVisible(); }));
  Hangup(phone);
  EXPECT_FALSE(Dialog()->IsVisible());

  // A late click (already queued by the desktop) for the phone that left
  // must not accept the next one.
  ScriptedPeer* next = ConnectPhone();
  // "Allow always" is the strongest choice: wrongly applied, it would both accept the waiting
  // phone and store the UID of the one that left. All three checks below would show it.
  Dialog()->Press(Choice::kAllowAlways);
  Settle();
  EXPECT_TRUE(AuthAnswers(*phone).empty());
  EXPECT_TRUE(AuthAnswers(*next).empty());
  EXPECT_FALSE(AuthListHas("UID-GONE-00001"));
}

// Audio opens with an acceptance and closes with a rejection or a disconnection, whichever comes
// first, and neither step is repeated.
TEST_F(LumoraMacAppDelegateTest, AudioFollowsAcceptanceAndDisconnection) {
  Launch();
  RememberDevice("UID-KNOWN-0001");
  const std::vector<std::string> opened = {"open", "start"};
  const std::vector<std::string> closed = {"open", "start", "stop", "close"};
  ScriptedPeer* phone = ConnectPhone();
  Ask(phone, "UID-KNOWN-0001", "Phone");
  ASSERT_TRUE(RunUntil([&] { return AuthAnswers(*phone).size() == 1; }));
  EXPECT_EQ(audio_.calls, opened);

  // Asked again on the same connection: answered, not opened twice.
  Ask(phone, "UID-KNOWN-0001", "Phone");
  // Waits for the second answer before looking at the driver; without it the check could pass
  // simply because the request had not arrived yet.
  ASSERT_TRUE(RunUntil([&] { return AuthAnswers(*phone).size() == 2; }));
  EXPECT_EQ(audio_.calls, opened);
  Hangup(phone);
  EXPECT_EQ(audio_.calls, closed);

  // Turned away after an acceptance: the sound stops at once.
  audio_.calls.clear();
  phone = ConnectPhone();
  Ask(phone, "UID-KNOWN-0001", "Phone");
  ASSERT_TRUE(RunUntil([&] { return AuthAnswers(*phone).size() == 1; }));
  // A request with another UID on the same connection puts an already accepted phone up for
  // decision again, this time with the dialog.
  Ask(phone, "UID-OTHER-0001", "Other");
  ASSERT_TRUE(RunUntil([&] { return Dialog()->IsVisible(); }));
  Dialog()->Press(Choice::kDeny);
  ASSERT_TRUE(RunUntil([&] { return AuthAnswers(*phone).size() == 2; }));
  EXPECT_EQ(audio_.calls, closed);
  Hangup(phone);
  // The list is unchanged after the hang-up: the rejection had already closed the audio, so the
  // disconnection must not stop it a second time.
  EXPECT_EQ(audio_.calls, closed);
}

// The automatic case comes first and moves the host off the stored port, so the second case proves
// a real return to it and not just staying there.
TEST_F(LumoraMacAppDelegateTest, RestartRepublishesOnTheListenedPort) {
  Launch();
  const std::string name = base::SysInfo::GetHostName();
  const struct { bool any_port; } cases[] = {{true}, {false}};
  for (const auto& c : cases) {
    CocoaSettings::setBool(c.any_port, kSettingListeningPortAuto);
    delegate_->restartTransport();
    const int listened = delegate_->transport()->GetLocalPort();
    if (c.any_port)
      EXPECT_NE(listened, port_);
    else
      EXPECT_EQ(listened, port_);
    ASSERT_GE(services_.log().size(), 2u);
    // The old service is withdrawn before the new one is published, and the new entry names the
    // port really in use, which in the automatic case is known only after listening has begun.
    EXPECT_EQ(services_.log()[services_.log().size() - 2], "stop " + name);
    EXPECT_EQ(services_.log().back(), "publish " + name +
                                          " _kestova_lumora._tcp local. " +
                                          std::to_string(listened));
  }
}

// A DNS label holds at most 63 bytes, and a name may be cut only between whole UTF-8 letters. With
// 61 letters the two-byte one ends exactly at byte 63 and stays, while the "b" after it is
// dropped. An empty name falls back to the host name.
TEST_F(LumoraMacAppDelegateTest, ServiceNamesDNSSDCarries) {
  const std::string e_acute = "\xC3\xA9";
  std::string long_name(62, 'a');
  const struct {
    std::string stored;
    std::string published;
  } cases[] = {
      {"Desk", "Desk"},
      {"", base::SysInfo::GetHostName()},
      // 62 bytes and a two-byte letter: the letter would cross byte 63.
      {long_name + e_acute + "b", long_name},
      {std::string(61, 'a') + e_acute + "b", std::string(61, 'a') + e_acute},
  };
  Launch();
  for (const auto& c : cases) {
    CocoaSettings::setString(c.stored, kSettingBonjourName);
    // Publishes directly, without restarting the transport, so only the name changes from row to
    // row.
    delegate_->publishService();
    ASSERT_NE(services_.current(), nullptr);
    EXPECT_EQ(services_.current()->name(), c.published) << c.stored;
  }
}

TEST_F(LumoraMacAppDelegateTest, ClientDetailsKeepEarlierOnesWhenMissing) {
  Launch();
  ScriptedPeer* phone = ConnectPhone(true);
  const std::string platform = delegate_->transport()->GetClientPlatform();
  ASSERT_FALSE(platform.empty());
  EXPECT_EQ(CocoaSettings::objectForKey(kSettingClientPlatform)->string(),
            platform);
  EXPECT_EQ(CocoaSettings::objectForKey(kSettingClientSystem)->string(),
            delegate_->transport()->GetClientSysName() + " v" +
                delegate_->transport()->GetClientSysVersion());
  Hangup(phone);

  // This phone sends no information block; the empty details must not overwrite those stored from
  // the phone before.
  ConnectPhone(false);
  EXPECT_EQ(CocoaSettings::objectForKey(kSettingClientPlatform)->string(),
            platform);
}

// The driver follows the stored value as soon as it is written: no restart, and no run loop pass
// between writing and checking.
TEST_F(LumoraMacAppDelegateTest, MirrorSettingReachesTheFrameFeed) {
  Launch();
  EXPECT_FALSE(delegate_->videoDriver()->mirror());
  CocoaSettings::setBool(true, kSettingMirrorImage);
  EXPECT_TRUE(delegate_->videoDriver()->mirror());
  CocoaSettings::setBool(false, kSettingMirrorImage);
  EXPECT_FALSE(delegate_->videoDriver()->mirror());
}

TEST_F(LumoraMacAppDelegateTest, PhonesAreServedWhenPublishingFails) {
  Launch();
  // Captures only around the failure, so messages from launching cannot satisfy the search.
  testing::internal::CaptureStderr();
  // Makes the registry report that the service could not be published. The transport keeps
  // listening, so a phone that knows the address is still served.
  services_.NotPublished();
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("Network service publishing failed: "), std::string::npos);
  RememberDevice("UID-KNOWN-0001");
  ScriptedPeer* phone = ConnectPhone();
  Ask(phone, "UID-KNOWN-0001", "Phone");
  EXPECT_TRUE(RunUntil([&] { return AuthAnswers(*phone).size() == 1; }));
}

// Whole seconds are cut off, not rounded: 999999 microseconds give 0 seconds and 999 milliseconds.
// The time is sent when the seconds divide by five, so 3725 sends and 4 does not. In the last row
// the milliseconds reach 2 to the power 32, one more than 32 bits hold, while the seconds still
// come out as 4294967.
TEST(RecordClockTest, TheTimeIsSentDuringEveryFifthSecond) {
  const struct {
    int64_t elapsed_us;
    unsigned int milliseconds;
    double seconds;
    bool send;
  } cases[] = {
      {0, 0, 0, true},
      {999999, 999, 0, true},
      {1000000, 1000, 1, false},
      {4999999, 4999, 4, false},
      {5000000, 5000, 5, true},
      {3725900000, 3725900, 3725, true},
      {int64_t(UINT32_MAX) * 1000 + 1000, 0, 4294967, false},
  };
  for (const auto& c : cases) {
    const auto tick = LumoraMacAppDelegate::RecordTickFor(c.elapsed_us);
    // Milliseconds are compared only for ticks that are sent, since that is when the phone gets
    // them; in the other rows the column is not checked.
    if (c.send) {
      EXPECT_EQ(tick.milliseconds, c.milliseconds) << c.elapsed_us;
    }
    EXPECT_EQ(tick.seconds, c.seconds) << c.elapsed_us;
    EXPECT_EQ(tick.send, c.send) << c.elapsed_us;
  }
}

// Adds folders for movies and pictures. Both settings name a "new" subfolder that does not exist
// yet, so the host has to create it before it can write.
class RecordingTest : public LumoraMacAppDelegateTest {
 protected:
  RecordingTest() {
    CocoaSettings::setString(movies_.path() + "/new", kSettingMoviesPath);
    CocoaSettings::setString(pictures_.path() + "/new", kSettingPicturesPath);
  }

  // Puts the device on the list first, so the phone is accepted without a dialog and the test can
  // go straight to pictures.
  ScriptedPeer* AcceptedPhone() {
    RememberDevice("UID-KNOWN-0001");
    ScriptedPeer* phone = ConnectPhone();
    Ask(phone, "UID-KNOWN-0001", "Phone");
    EXPECT_TRUE(RunUntil([&] { return AuthAnswers(*phone).size() == 1; }));
    return phone;
  }
  // Waits for the splash image to give way, which happens with the first picture of a connection.
  // For later pictures the condition already holds and the call returns without waiting.
  void SendPicture(ScriptedPeer* phone) {
    phone->SendMessage(transport::kVideoComponentID, Picture());
    EXPECT_TRUE(
        RunUntil([&] { return !delegate_->preview()->showSplashImage(); }));
  }
  bool Recording() { return delegate_->videoFile()->recording(); }
  bool RecordButton() { return Button(ToolButtonId::kVideo)->state(); }

  base::test::ScopedTestDir movies_;
  base::test::ScopedTestDir pictures_;
};

// Drives one recording from all three sides and checks that they share one state: the button, the
// clock, the movie and what the phone is told. The steps build on each other, so their order
// matters.
TEST_F(RecordingTest, RequestsFromTheWindowThePhoneAndScripts) {
  Launch();
  // Without a phone, and before its first picture, nothing starts.
  EXPECT_EQ(HandleScriptLine("start-recording"), "ok");
  EXPECT_FALSE(RecordButton());
  EXPECT_EQ(HandleScriptLine("get connected"), "false");
  ScriptedPeer* phone = AcceptedPhone();
  EXPECT_EQ(HandleScriptLine("get connected"), "true");
  phone->SendMessage(transport::kActionComponentID, Action(1));
  // The phone is accepted but has sent no picture, so the movie's size is unknown and the request
  // has no effect.
  Settle();
  EXPECT_FALSE(RecordButton());
  EXPECT_FALSE(Recording());

  SendPicture(phone);
  // The size shown is the one carried by the picture, 64 by 48.
  EXPECT_EQ(delegate_->preview()->resolution(), "64x48");
  EXPECT_FALSE(delegate_->preview()->resolutionHidden());
  phone->SendMessage(transport::kActionComponentID, Action(1));
  ASSERT_TRUE(RunUntil([&] { return Recording(); }));
  EXPECT_TRUE(RecordButton());
  EXPECT_FALSE(delegate_->preview()->recordTimerHidden());
  // A second start and an unknown action change nothing.
  Button(ToolButtonId::kVideo)->SetState(true);
  // Pressed with the button on while a movie is running: the host must not begin a second one, as
  // the single start message below and the single file at the end confirm.
  delegate_->videoPressed(Button(ToolButtonId::kVideo));
  phone->SendMessage(transport::kActionComponentID, Action(5));
  // The clock reaches the phone during the first second.
  ASSERT_TRUE(RunUntil([&] {
    // Waits for two messages at least, the start (1) and a time (4). The clock sends during second
    // 0 too, so there is no five-second wait.
    std::vector<unsigned int> got = Actions(*phone);
    return got.size() >= 2 && got.back() == 4;
  }));
  std::vector<unsigned int> got = Actions(*phone);
  EXPECT_EQ(std::count(got.begin(), got.end(), 1u), 1);

  // Snapshots by script: into the folder, by name, only as a name.
  const struct {
    // An empty "SnapshotDir=" means the folder from the settings. Names are decoded before they
    // are checked: "a%20b.jpg" becomes "a b.jpg", and "%2e%2e%2fx" becomes "../x" and is refused
    // like the plain form. "%zz" is no valid escape and is refused as well.
    std::string line;
    const char* answer;
    std::string file;
  } snapshots[] = {
      {"make-snapshot SnapshotDir= SnapshotFileName=shot.png", "ok",
       pictures_.path() + "/new/shot.png"},
      {"make-snapshot SnapshotDir=" + pictures_.path() +
           "/other SnapshotFileName=a%20b.jpg",
       "ok", pictures_.path() + "/other/a b.jpg"},
      {"make-snapshot SnapshotFileName=../x", "error", ""},
      {"make-snapshot SnapshotFileName=..", "error", ""},
      {"make-snapshot SnapshotFileName=%2e%2e%2fx", "error", ""},
      {"make-snapshot SnapshotFileName=%zz", "error", ""},
  };
  for (const auto& c : snapshots) {
    // Counted before the command, so the wait below ends with a message that this snapshot caused
    // and not an earlier one.
    const size_t before = Actions(*phone).size();
    const std::string answer = HandleScriptLine(c.line);
    // Compares the first word only, as an error may carry a text after it. Without a space, find()
    // gives npos and substr() returns the whole answer.
    EXPECT_EQ(answer.substr(0, answer.find(' ')), c.answer) << c.line;
    if (c.file.empty())
      continue;
    // FF D8 is how a JPEG begins. The file named "shot.png" must have it too: the name does not
    // change the format.
    EXPECT_TRUE(host_test::ReadFile(c.file).substr(0, 2) == "\xFF\xD8")
        << c.file;
    ASSERT_TRUE(RunUntil([&] { return Actions(*phone).size() > before; }));
  }
  got = Actions(*phone);
  // Two snapshots were written and four refused, and the phone heard (3) only of the written ones.
  EXPECT_EQ(std::count(got.begin(), got.end(), 3u), 2);
  EXPECT_EQ(HandleScriptLine("explode"), "error unknown command: explode");

  // The window's snapshot button writes a dated name.
  Button(ToolButtonId::kSnapshot)->Press();
  ASSERT_TRUE(RunUntil([&] {
    got = Actions(*phone);
    return std::count(got.begin(), got.end(), 3u) == 3;
  }));

  // This time the phone ends the recording; button and clock must follow as if the window had done
  // it.
  phone->SendMessage(transport::kActionComponentID, Action(2));
  ASSERT_TRUE(RunUntil([&] { return !Recording(); }));
  EXPECT_FALSE(RecordButton());
  EXPECT_TRUE(delegate_->preview()->recordTimerHidden());
  // With nothing running, a further stop must not tell the phone again, so the count of type 2
  // stays at one.
  delegate_->stopRecording();
  Settle();
  got = Actions(*phone);
  EXPECT_EQ(std::count(got.begin(), got.end(), 2u), 1);
  std::vector<std::string> movies;
  for (const auto& entry :
       std::filesystem::directory_iterator(movies_.path() + "/new"))
    movies.push_back(entry.path().filename().string());
  // One file in the folder, although a start was asked for twice while the movie ran.
  ASSERT_EQ(movies.size(), 1u);
  EXPECT_EQ(movies[0].substr(0, 6), "Video_");
  EXPECT_EQ(movies[0].substr(movies[0].size() - 4), ".mov");

  // The next phone records at its own size, so not before its picture.
  Hangup(phone);
  EXPECT_TRUE(delegate_->preview()->showSplashImage());
  // Accepted again but without a picture: the earlier phone's 64 by 48 must be forgotten, or a
  // movie would start at a size that may not fit this phone.
  phone = AcceptedPhone();
  EXPECT_EQ(HandleScriptLine("start-recording"), "ok");
  EXPECT_FALSE(RecordButton());
  EXPECT_FALSE(Recording());
}

// Points the web host at a local server that counts requests. The check at start-up stays off, so
// each request comes from a call in the test.
class UpdateCheckTest : public LumoraMacAppDelegateTest {
 protected:
  UpdateCheckTest() {
    CocoaSettings::setString(server_.base_url(), kSettingWebHost);
  }

  // Runs until an outcome stored its date.
  bool RunUntilChecked() {
    // Reads the old date after the check was begun, which works because an outcome is handled on a
    // later run loop pass. Call it right after checkForUpdates(), before anything serves the loop.
    const double before = CheckDate();
    return RunUntil([&] { return CheckDate() != before; });
  }
  // Needs a stored or registered date, so it is for use after Launch(), whose setupDefaults()
  // provides one.
  double CheckDate() {
    return CocoaSettings::objectForKey(kSettingLastUpdateCheckDate)->date();
  }
  size_t Requests() { return server_.received().size(); }
  const std::vector<appkit::HeadlessAlerts::Shown>& Alerts() {
    return toolkit_.headless_alerts().shown();
  }

  // Destroyed before the base fixture terminates the host, so tests should let a running check
  // finish before they end.
  http_test::LoopbackHttpServer server_;
};

// A newer version is offered, an equal or older one counts as up to date. An empty reply, a web
// page in place of a version and a status of 500 are failures, the last even though its body reads
// as a version.
TEST_F(UpdateCheckTest, OutcomesOfAskedChecks) {
  const struct {
    int status;
    const char* reply;
    const char* message;
  } cases[] = {
      {200, "2.1", "Version 2.1 is available"},
      {200, LUMORA_HOST_VERSION, "Version is up-to-date"},
      {200, "1.9", "Version is up-to-date"},
      {200, "", "Update check failed"},
      {200, "<html><body>Not here</body></html>", "Update check failed"},
      {500, "2.1", "Update check failed"},
  };
  Launch();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    server_.SetAnswer(c.status, c.reply);
    const size_t shown = Alerts().size();
    // A check asked for by the user ignores the daily limit, so all rows reach the server although
    // each one has just stored a fresh date.
    delegate_->checkForUpdates(false);
    ASSERT_TRUE(RunUntilChecked());
    ASSERT_EQ(Alerts().size(), shown + 1);
    EXPECT_EQ(Alerts().back().message, c.message);
  }
  ASSERT_EQ(Requests(), std::size(cases));
  // A result of 0 means that the request begins with this line, so method, path and protocol are
  // checked at once.
  EXPECT_EQ(server_.received()[0].head.find(
                "GET /server/lumora-mac-latest.php HTTP/1.1\r\n"),
            0u);
}

TEST_F(UpdateCheckTest, DownloadNowOpensTheProductPage) {
  server_.SetAnswer(200, "2.1");
  Launch();
  for (int answer : {1, 0}) {
    // The answer is queued before the check, as the alert takes it when the outcome arrives.
    // Answer 1 is "Download Now" and 0 is "Later".
    toolkit_.headless_alerts().QueueAnswer(answer);
    delegate_->checkForUpdates(false);
    ASSERT_TRUE(RunUntilChecked());
    EXPECT_EQ(Alerts().back().buttons,
              (std::vector<std::string>{"Download Now", "Later"}));
  }
  // One entry after two rounds: only the first answer opened the page, and its address is built
  // from the web host in the settings.
  EXPECT_EQ(toolkit_.headless_workspace().opened(),
            std::vector<std::string>{"url " + server_.base_url() +
                                     "/kestova-lumora"});
}

// The limit is a day of 86400 seconds: 3600 is too recent, 90000 is an hour past it. A date in the
// future does not hold the check back; otherwise a clock that was once set ahead would silence
// checks until that date passed.
TEST_F(UpdateCheckTest, AutomaticChecksAtMostDaily) {
  const double now = static_cast<double>(time(nullptr));
  const struct {
    const char* name;
    double last;  // seconds before now
    bool asks;
  } cases[] = {
      {"an hour ago", 3600, false},
      {"a day and an hour ago", 90000, true},
      {"in the future", -3600, true},
  };
  server_.SetAnswer(200, "1.9");
  Launch();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Written after Launch() and in each row, because a check that ran in the row before has
    // stored its own date.
    CocoaSettings::setObject(Object::Date(now - c.last),
                             kSettingLastUpdateCheckDate);
    const size_t requests = Requests();
    delegate_->checkForUpdates(true);
    if (c.asks)
      ASSERT_TRUE(RunUntilChecked());
    else
      Settle();
    EXPECT_EQ(Requests(), requests + (c.asks ? 1 : 0));
    // A check that ran stores a date no earlier than the start of the test; for a skipped one this
    // asks only that the date did not move back.
    EXPECT_GE(CheckDate(), c.asks ? now : now - c.last);
  }
  // An automatic check that found nothing says nothing.
  EXPECT_TRUE(Alerts().empty());
}

TEST_F(UpdateCheckTest, AskingDuringAnAutomaticCheckShowsItsOutcome) {
  server_.SetAnswer(200, LUMORA_HOST_VERSION);
  // Keeps the reply back, so the automatic check is certainly still running when the user asks.
  server_.Hold();
  Launch();
  delegate_->checkForUpdates(true);
  ASSERT_TRUE(RunUntil([&] { return Requests() == 1; }));
  // Joins the running check instead of starting another: it turns on the showing of its outcome,
  // which an automatic check that finds nothing would keep to itself.
  delegate_->checkForUpdates(false);
  // Gives a wrongly started second request time to reach the server before the count is taken.
  Settle();
  EXPECT_EQ(Requests(), 1u);
  server_.Release();
  ASSERT_TRUE(RunUntilChecked());
  ASSERT_EQ(Alerts().size(), 1u);
  EXPECT_EQ(Alerts()[0].message, "Version is up-to-date");
  EXPECT_EQ(Requests(), 1u);
}

}  // namespace
