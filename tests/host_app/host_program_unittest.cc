#include <signal.h>
#include <sys/stat.h>

#include <memory>
#include <string>

#include "base/values.h"
#include "components/message_bytes.h"
#include "components/message_parser.h"
#include "gtest/gtest.h"
#include "lumora_build_config.h"
#include "platform/defaults/object.h"
#include "platform/defaults/user_defaults.h"
#include "tests/host_app/host_test_util.h"
#include "tests/peer/scripted_peer.h"
#include "transport/transport_constants.h"

namespace {

using defaults::Object;
using host_test::ReadFile;
using host_test::WaitFor;
using transport::test::ScriptedPeer;

class HostProgramTest : public ::testing::Test {
 protected:
  HostProgramTest() : port_(host_test::FreePort()) {
    defaults::UserDefaults settings(folder_.settings_path());
    settings.SetObject("ListeningPort", Object::String(std::to_string(port_)));
    settings.SetObject("CheckForUpdatesAtStartup", Object::Boolean(false));
    settings.SetObject(
        "AuthList",
        Object::MakeDictionary({{"UID-KNOWN-0001", Object::String("Phone")}}));
  }

  pid_t Start(const std::string& name) {
    return folder_.StartHost(LUMORA_HOST_PATH, name, false);
  }

  std::unique_ptr<ScriptedPeer> Connect() {
    std::unique_ptr<ScriptedPeer> phone;
    WaitFor([&] {
      return (phone = transport::test::ConnectPeer(port_)) != nullptr;
    });
    return phone;
  }

  host_test::HostFolder folder_;
  const int port_;
  std::string dir_ = folder_.path();
};

TEST_F(HostProgramTest, SecondLaunchAndSigterm) {
  const pid_t host = Start("host");
  std::unique_ptr<ScriptedPeer> phone = Connect();
  ASSERT_TRUE(phone);
  auto version = transport::test::PeerVersion(2, 0, 1);
  auto info = transport::test::PhoneInfo(LUMORA_APP_ID, version);
  phone->SendHandshake(LUMORA_APP_ID, version, 1, info.get());
  component::MessageParser request(1);
  request.WriteString(1, "UID-KNOWN-0001");
  request.WriteString(2, "Phone");
  phone->SendMessage(transport::kAuthComponentID,
                     component::MessageBytes(request));
  // A remembered device is answered at once.
  ASSERT_TRUE(WaitFor([&] {
    phone->Poll();
    for (const ScriptedPeer::Message& message : phone->received()) {
      if (message.id == transport::kAuthComponentID)
        return true;
    }
    return false;
  }));

  // A second launch asks the first one to show its window and ends.
  EXPECT_EQ(folder_.Wait(Start("second")), 0);
  EXPECT_NE(ReadFile(dir_ + "/second.out").find("already running"),
            std::string::npos);

  ASSERT_EQ(kill(host, SIGTERM), 0);
  ASSERT_TRUE(WaitFor([&] {
    phone->Poll();
    return phone->closed();
  }));
  EXPECT_EQ(transport::test::DisconnectReason(phone->received().back()), 0);
  EXPECT_EQ(folder_.Wait(host), 0);

  const std::string log = ReadFile(dir_ + "/host.out");
  EXPECT_NE(log.find("Application did started"), std::string::npos) << log;
  EXPECT_NE(log.find("Application will terminate"), std::string::npos) << log;
  EXPECT_EQ(log.find("UID-KNOWN-0001"), std::string::npos)
      << "the UID is logged in full";
  defaults::UserDefaults settings(folder_.settings_path());
  auto crash = settings.ObjectForKey("CrashFlag");
  ASSERT_TRUE(crash);
  EXPECT_FALSE(crash->boolean());
  // The control socket went with the host.
  struct stat gone;
  EXPECT_NE(lstat((dir_ + "/runtime/lumora-host.sock").c_str(), &gone), 0);
}

}  // namespace
