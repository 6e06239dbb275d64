/*
 * Checks that the host's network service can be found through Avahi under its configured name and
 * at the port it really listens on. One test starts the host as a separate process and reads its
 * log; the other runs the app delegate inside the test process and restarts its transport. Both
 * poll Resolves(), which runs avahi-browse anew on each call and searches its output. The fixture
 * skips them unless the environment marks the run as being inside the network namespace.
 */
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>

#include <memory>
#include <string>

#include "LumoraMac/Sources/HostSettings.h"
#include "LumoraMac/Sources/LumoraMacAppDelegate.h"
#include "base/cocoa_settings.h"
#include "components/audio/device/audio_driver.h"
#include "gtest/gtest.h"
#include "platform/appkit/headless/headless_toolkit.h"
#include "platform/cf/run_loop.h"
#include "platform/defaults/object.h"
#include "platform/defaults/user_defaults.h"
#include "platform/dnssd/service.h"
#include "tests/host_app/host_test_util.h"
#include "transport/transport.h"

namespace {

using defaults::Object;

constexpr char kName[] = "Lumora Test Host";

bool InNamespace() {
  const char* in = getenv("LUMORA_IN_NETNS");
  return in && std::string(in) == "1";
}

// Whether the daemon resolves our service under kName at `port`, asked the
// way a user would.
bool Resolves(int port) {
  FILE* browse =
      popen("avahi-browse -rpt _kestova_lumora._tcp 2>/dev/null", "r");
  if (!browse)
    return false;
  std::string output;
  char buffer[512];
  while (fgets(buffer, sizeof(buffer), browse))
    output += buffer;
  pclose(browse);
  // "=;iface;IPv4;name;type;domain;host;address;port;txt", with the
  // name's spaces written "\032".
  std::string name;
  // "Lumora Test Host" becomes "Lumora\032Test\032Host", with a literal backslash and three digits
  // for each space.
  for (const char* c = kName; *c; ++c)
    name += *c == ' ' ? std::string("\\032") : std::string(1, *c);
  const std::string wanted = ";" + name + ";_kestova_lumora._tcp;local;";
  size_t at = output.find("=");
  // After the first match, `at` points at the newline before "=", so the search for the line's end
  // starts at `at + 1`. A last line without a newline is still taken whole, since substr() clamps
  // the length.
  for (; at != std::string::npos; at = output.find("\n=", at + 1)) {
    std::string line = output.substr(at, output.find('\n', at + 1) - at);
    // Name and port must stand on the same line, or another service's port could satisfy the
    // check. The semicolons around the port keep 80 from matching 8080.
    if (line.find(wanted) != std::string::npos &&
        line.find(";" + std::to_string(port) + ";") != std::string::npos)
      return true;
  }
  return false;
}

class NoAudio : public component::AudioDriver {
 private:
  bool DoOpen() override { return false; }
  void DoClose() override {}
  bool DoStart() override { return false; }
  void DoStop() override {}
};

class DnssdNetnsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!InNamespace())
      GTEST_SKIP() << "runs inside the namespace tests/netns/in_netns.sh makes";
  }
};

TEST_F(DnssdNetnsTest, HeadlessHostIsFoundWithItsNameAndPort) {
  host_test::HostFolder folder;
  const int port = host_test::FreePort();
  {
    // The block ends this object's life before the host process starts on the same folder.
    defaults::UserDefaults settings(folder.settings_path());
    settings.SetObject(kSettingListeningPort,
                       Object::String(std::to_string(port)));
    settings.SetObject(kSettingBonjourName, Object::String(kName));
    settings.SetObject(kSettingCheckForUpdatesAtStartup,
                       Object::Boolean(false));
  }
  const pid_t host = folder.StartHost(getenv("LUMORA_HOST_PATH"), "host", true);
  // EXPECT rather than ASSERT, so that a failure still reaches kill() and Wait() and leaves no
  // host process running.
  EXPECT_TRUE(host_test::WaitFor([&] { return Resolves(port); }, 30))
      << host_test::ReadFile(folder.path() + "/host.out");
  kill(host, SIGTERM);
  EXPECT_EQ(folder.Wait(host), 0);
  // Read only after the host has exited, when nothing more can be added to its log.
  const std::string log = host_test::ReadFile(folder.path() + "/host.out");
  EXPECT_NE(log.find(std::string("Network service published: ") + kName),
            std::string::npos)
      << log;
}

TEST_F(DnssdNetnsTest, RestartWithAutoPortRepublishes) {
  defaults::UserDefaults::SetStandardProgram("dnssd_netns_test");
  const int port = host_test::FreePort();
  CocoaSettings::setString(std::to_string(port), kSettingListeningPort);
  CocoaSettings::setString(kName, kSettingBonjourName);
  LumoraMacAppDelegate::setupDefaults();
  CocoaSettings::setBool(true, kSettingListeningPortAuto);
  CocoaSettings::setBool(false, kSettingCheckForUpdatesAtStartup);

  appkit::HeadlessToolkit toolkit;
  NoAudio audio;
  LumoraMacAppDelegate delegate({&toolkit, &dnssd::MakeAvahiService, &audio});
  delegate.applicationDidFinishLaunching();
  cf::RunLoop* loop = cf::RunLoop::Current();
  // The delegate lives on this thread, so its run loop must be run between queries; Resolves()
  // itself blocks on avahi-browse and serves nothing.
  auto serve_until_resolved = [&](int wanted) {
    return host_test::WaitFor(
        [&] {
          loop->RunInMode(cf::kDefaultMode, 0.2, false);
          return Resolves(wanted);
        },
        30);
  };
  ASSERT_TRUE(serve_until_resolved(port));

  delegate.restartTransport();
  const int chosen = delegate.transport()->GetLocalPort();
  // With the same port again, the check below that the old port is gone would contradict the one
  // that the new port resolves.
  ASSERT_NE(chosen, port);
  EXPECT_TRUE(serve_until_resolved(chosen));
  EXPECT_FALSE(Resolves(port));
  delegate.applicationWillTerminate();
}

}  // namespace
