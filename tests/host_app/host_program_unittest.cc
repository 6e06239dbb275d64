/*
 * Runs the host program as a separate process and talks to it both as a phone over loopback TCP
 * and through one-line commands, then judges it by its messages, its output, its settings and the
 * files it leaves. The fixture first writes the settings into a private folder, which the host is
 * then started in; AcceptedPhone() gives a peer that is past the authorisation. One test covers a
 * second launch and the exit on SIGTERM, the other snapshots and a recording. The tests share no
 * host: each starts its own and waits for it to end.
 */
#include <signal.h>
#include <sys/stat.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/four_char_code.h"
#include "base/quartz_utils.h"
#include "base/values.h"
#include "components/action_parsers.h"
#include "components/message_bytes.h"
#include "components/message_parser.h"
#include "components/video/test/test_jpeg.h"
#include "components/video/video_messages.h"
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

// A failed ASSERT leaves no host running: folder_ goes with the fixture and kills what was not
// waited for.
class HostProgramTest : public ::testing::Test {
 protected:
  HostProgramTest() : port_(host_test::FreePort()) {
    defaults::UserDefaults settings(folder_.settings_path());
    settings.SetObject("ListeningPort", Object::String(std::to_string(port_)));
    settings.SetObject("CheckForUpdatesAtStartup", Object::Boolean(false));
    // Must hold the UID that AcceptedPhone() sends, or the host would not know the device.
    settings.SetObject(
        "AuthList",
        Object::MakeDictionary({{"UID-KNOWN-0001", Object::String("Phone")}}));
  }

  // `name` chooses the output file, so two hosts alive in one test need different names; with the
  // same one the second would truncate the first one's log.
  pid_t Start(const std::string& name) {
    return folder_.StartHost(LUMORA_HOST_PATH, name, false);
  }

  // Retries because a host just launched needs time before it listens on port_; null when no
  // connection came within WaitFor's 20 seconds.
  std::unique_ptr<ScriptedPeer> Connect() {
    std::unique_ptr<ScriptedPeer> phone;
    WaitFor([&] {
      return (phone = transport::test::ConnectPeer(port_)) != nullptr;
    });
    return phone;
  }

  // A phone through the handshake and the authorisation.
  std::unique_ptr<ScriptedPeer> AcceptedPhone() {
    std::unique_ptr<ScriptedPeer> phone = Connect();
    if (!phone)
      return nullptr;
    auto version = transport::test::PeerVersion(2, 0, 1);
    auto info = transport::test::PhoneInfo(LUMORA_APP_ID, version);
    phone->SendHandshake(LUMORA_APP_ID, version, 1, info.get());
    component::MessageParser request(1);
    request.WriteString(1, "UID-KNOWN-0001");
    request.WriteString(2, "Phone");
    phone->SendMessage(transport::kAuthComponentID,
                       component::MessageBytes(request));
    // A remembered device is answered at once.
    const bool answered = WaitFor([&] {
      phone->Poll();
      for (const ScriptedPeer::Message& message : phone->received()) {
        if (message.id == transport::kAuthComponentID)
          return true;
      }
      return false;
    });
    // Null on a timeout too, so tests assert on the pointer before they use it.
    return answered ? std::move(phone) : nullptr;
  }

  // Blocks until the command's process has ended; the phone neither polls nor sends meanwhile.
  std::string Command(const std::string& line) {
    return folder_.Command(LUMORA_HOST_PATH, line);
  }

  // The order matters: dir_ copies the path of folder_, so it has to be declared after it.
  host_test::HostFolder folder_;
  const int port_;
  std::string dir_ = folder_.path();
};

TEST_F(HostProgramTest, SecondLaunchAndSigterm) {
  const pid_t host = Start("host");
  std::unique_ptr<ScriptedPeer> phone = AcceptedPhone();
  ASSERT_TRUE(phone);

  // A second launch asks the first one to show its window and ends.
  EXPECT_EQ(folder_.Wait(Start("second")), 0);
  EXPECT_NE(ReadFile(dir_ + "/second.out").find("already running"),
            std::string::npos);

  // The phone is still connected, so the exit has to tell it: the last message before the
  // connection closes must be a disconnect notice with reason 0.
  ASSERT_EQ(kill(host, SIGTERM), 0);
  ASSERT_TRUE(WaitFor([&] {
    phone->Poll();
    return phone->closed();
  }));
  EXPECT_EQ(transport::test::DisconnectReason(phone->received().back()), 0);
  // Zero shows that the host handled the signal and ended by itself; death from SIGTERM would give
  // 128 + 15 = 143.
  EXPECT_EQ(folder_.Wait(host), 0);

  const std::string log = ReadFile(dir_ + "/host.out");
  EXPECT_NE(log.find("Application did started"), std::string::npos) << log;
  EXPECT_NE(log.find("Application will terminate"), std::string::npos) << log;
  EXPECT_EQ(log.find("UID-KNOWN-0001"), std::string::npos)
      << "the UID is logged in full";
  // Opened only after the exit, to see what the host left: CrashFlag must be present and false.
  defaults::UserDefaults settings(folder_.settings_path());
  auto crash = settings.ObjectForKey("CrashFlag");
  ASSERT_TRUE(crash);
  EXPECT_FALSE(crash->boolean());
  // The control socket went with the host.
  struct stat gone;
  // With lstat even a dangling link at this path would count as still there.
  EXPECT_NE(lstat((dir_ + "/runtime/lumora-host.sock").c_str(), &gone), 0);
}

// The `n`-th picture of a stream whose pictures all differ from the one
// before, so that the movie's encoder has work at every picture.
std::vector<signed char> Picture(int n) {
  static const std::vector<std::vector<char>> jpegs = [] {
    std::vector<std::vector<char>> made;
    // One more in shift swaps the two colours: pixel (0, 0) gives 0 % 2 = 0, so 0x2040C0, for
    // shift 0, and 1, so 0xC03020, for shift 1. The count must stay even, so that going from shift
    // 3 back to 0 swaps them too.
    for (int shift = 0; shift < 4; ++shift) {
      made.push_back(component::test::TestJpeg(320, 240, [shift](int x, int y) {
        return ((x / 8 + y / 8 + shift) % 2) ? 0xC03020u : 0x2040C0u;
      }));
    }
    return made;
  }();
  component::VideoFrameData frame;
  frame.width = 320;
  frame.height = 240;
  frame.key_frame = true;
  frame.format = base::FourCharCode("jpeg");
  frame.data = jpegs[n % jpegs.size()];
  component::MessageParser msg(component::kVideoFrameMessage);
  component::WriteVideoFrame(frame, &msg);
  return component::MessageBytes(msg);
}

// The actions (1 to 3) and the record times (type 4, as milliseconds) the
// phone received.
struct ActionLog {
  std::vector<unsigned int> actions;
  std::vector<unsigned int> record_times;
};

// Parses all that was received again at each call, so the log is cumulative and in order of
// arrival: back() is the latest action, and counts include earlier steps of the test.
ActionLog Actions(const ScriptedPeer& phone) {
  ActionLog log;
  for (const ScriptedPeer::Message& message : phone.received()) {
    if (message.id != transport::kActionComponentID)
      continue;
    component::MessageParser msg(
        reinterpret_cast<const char*>(message.payload.data()),
        static_cast<int>(message.payload.size()), false);
    unsigned int milliseconds = 0;
    // A type 4 message that does not parse is left out of both lists.
    if (msg.type() != 4)
      log.actions.push_back(msg.type());
    else if (component::ActionSyncRecordTimeParser::Read(&msg, &milliseconds))
      log.record_times.push_back(milliseconds);
  }
  return log;
}

// A folder that does not exist yet gives an empty list instead of an exception, so this can be
// polled before the host has made it.
std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> files;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error))
    files.push_back(entry.path().string());
  return files;
}

// Returns 0 both for a file that cannot be opened and for one without readable stream information.
// A failed open leaves nothing to close.
unsigned StreamsOf(const std::string& path) {
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0)
    return 0;
  const unsigned streams =
      avformat_find_stream_info(format, nullptr) >= 0 ? format->nb_streams : 0;
  avformat_close_input(&format);
  return streams;
}

// The steps build on each other: a snapshot needs a picture to have come, and the later waits look
// at the last action, so the start (1) has to follow the snapshot's 3 and the stop (2) has to
// follow the 1.
TEST_F(HostProgramTest, RecordingAndSnapshotsByThePhoneAndCommands) {
  const std::string movies = dir_ + "/Movies";
  const std::string pictures = dir_ + "/Pictures";
  {
    // In a block of its own so that this object is gone before the host opens the same settings.
    defaults::UserDefaults settings(folder_.settings_path());
    settings.SetObject("MoviesPath", Object::String(movies));
    settings.SetObject("PicturesPath", Object::String(pictures));
  }
  const pid_t host = Start("host");
  std::unique_ptr<ScriptedPeer> phone = AcceptedPhone();
  ASSERT_TRUE(phone);
  struct stat socket_info;
  ASSERT_EQ(stat((dir_ + "/runtime/lumora-host.sock").c_str(), &socket_info),
            0);
  EXPECT_EQ(socket_info.st_mode & 0777, 0600u);
  EXPECT_EQ(Command("get connected"), "true");

  // The phone streams a picture every 50 ms while `done` is awaited.
  int sent = 0;
  // WaitFor makes a pass every 10 ms, hence a picture at every fifth. `sent` lives outside, so the
  // pictures go on alternating from one wait to the next.
  const auto streaming = [&](const std::function<bool()>& done) {
    int pass = 0;
    return WaitFor([&] {
      if (pass++ % 5 == 0)
        phone->SendMessage(transport::kVideoComponentID, Picture(sent++));
      phone->Poll();
      return done();
    });
  };
  // Asked until a picture has come.
  std::string answer;
  // Each try streams for 11 passes, which sends pictures at passes 0, 5 and 10, before it asks
  // again.
  for (int tries = 0; tries < 40 && answer != "ok"; ++tries) {
    int passes = 0;
    streaming([&] { return ++passes > 10; });
    answer = Command("make-snapshot");
  }
  ASSERT_EQ(answer, "ok");
  // Exactly one: tries that were not answered "ok" must not have told the phone of a snapshot.
  ASSERT_TRUE(streaming([&] {
    const auto a = Actions(*phone).actions;
    return std::count(a.begin(), a.end(), 3u) == 1;
  }));
  std::vector<std::string> shots = FilesIn(pictures);
  ASSERT_EQ(shots.size(), 1u);
  const std::string jpeg = ReadFile(shots[0]);
  EXPECT_TRUE(quartz_utils::ImageFromBufferJPEG(jpeg.data(),
                                                static_cast<int>(jpeg.size())))
      << shots[0];
  // The name would lead out of Pictures to dir_/x. The answer must begin with "error": rfind from
  // position 0 matches nowhere else.
  EXPECT_NE(Command("make-snapshot SnapshotFileName=../x").rfind("error", 0),
            std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/x"));

  phone->SendMessage(transport::kActionComponentID,
                     component::MessageBytes(component::MessageParser(1)));
  ASSERT_TRUE(streaming([&] {
    return !Actions(*phone).actions.empty() &&
           Actions(*phone).actions.back() == 1;
  }));
  std::vector<std::string> recorded;
  ASSERT_TRUE(
      streaming([&] { return (recorded = FilesIn(movies)).size() == 1; }));
  std::uintmax_t size = 0;
  // Two growths in a row show that the movie is written while it records, not only created. On
  // failure file_size returns the largest value, which would pass as growth, so the error is
  // tested first.
  for (int grew = 0; grew < 2;) {
    std::uintmax_t before = size;
    ASSERT_TRUE(streaming([&] {
      std::error_code error;
      size = std::filesystem::file_size(recorded[0], error);
      return !error && size > before;
    })) << "the movie stopped growing at "
        << size;
    ++grew;
  }
  ASSERT_TRUE(streaming([&] { return !Actions(*phone).record_times.empty(); }));
  phone->SendMessage(transport::kActionComponentID,
                     component::MessageBytes(component::MessageParser(2)));
  ASSERT_TRUE(streaming([&] { return Actions(*phone).actions.back() == 2; }));
  // Times are due at multiples of five seconds, and less than a second of lateness passes: 5040 /
  // 1000 = 5 and 5 % 5 = 0, while 4990 gives 4 and fails.
  for (unsigned int milliseconds : Actions(*phone).record_times)
    EXPECT_EQ(milliseconds / 1000 % 5, 0u) << milliseconds;
  // Counted only once the stop has been answered, not while the movie is still being written.
  EXPECT_EQ(StreamsOf(recorded[0]), 2u) << recorded[0];

  phone->Close();
  // Asked repeatedly, since the host may notice the closed connection a little later.
  ASSERT_TRUE(WaitFor([&] { return Command("get connected") == "false"; }));
  ASSERT_EQ(kill(host, SIGTERM), 0);
  EXPECT_EQ(folder_.Wait(host), 0);
}

}  // namespace
