/*
 * Drives VideoComponent from a scripted phone through the transport and checks what goes back to
 * the phone, what reaches the observers and what is logged. The expected answers are spelled out
 * as wire bytes instead of being built with the message classes, so a change of format shows up. A
 * test connects a phone of a chosen version, sends messages on the video channel, lets the harness
 * run and compares the results. Observers are added by the tests that need them and removed before
 * they go out of scope.
 */
#include "components/video/host/video_component.h"

#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/four_char_code.h"
#include "base/test/scoped_env_var.h"
#include "base/test/scoped_log_capture.h"
#include "base/test/scoped_test_dir.h"
#include "base/values.h"
#include "components/message_bytes.h"
#include "components/message_parser.h"
#include "components/video/frame_file.h"
#include "components/video/host/snapshot.h"
#include "components/video/host/video_driver.h"
#include "components/video/test/test_jpeg.h"
#include "components/video/video_messages.h"
#include "components/video_parsers.h"
#include "lumora_build_config.h"
#include "platform/runtime_dir/runtime_dir.h"
#include "tests/peer/host_harness.h"
#include "tests/peer/scripted_peer.h"
#include "transport/transport.h"
#include "transport/transport_constants.h"

namespace component {
namespace {

using base::FourCharCode;
using transport::test::PeerVersion;
using transport::test::ScriptedPeer;

constexpr uint32 kRed = 0xFF0000, kBlue = 0x0000FF;

// A 640x480 JPEG, red on the left half and blue on the right.
const std::vector<char>& HalvesJpeg() {
  // Encoded on first use and shared by all later frames, since the tests ask for the same picture
  // many times.
  static const std::vector<char> jpeg = test::TestJpeg(
      640, 480, [](int x, int) { return x < 320 ? kRed : kBlue; });
  return jpeg;
}

VideoFrameData JpegFrame(int flags) {
  VideoFrameData frame;
  frame.width = 640;
  frame.height = 480;
  frame.key_frame = true;
  frame.format = FourCharCode("jpeg");
  frame.data = HalvesJpeg();
  frame.flags = flags;
  frame.timestamp = 1234567890123;
  return frame;
}

std::vector<signed char> NewerPicture(const VideoFrameData& frame) {
  MessageParser msg(kVideoFrameMessage);
  WriteVideoFrame(frame, &msg);
  return MessageBytes(msg);
}

std::vector<signed char> OlderPicture(const VideoFrameData& frame) {
  MessageParser msg(kVideoFrameMessage);
  VideoFrameDataParser::Write(&msg, frame);
  return MessageBytes(msg);
}

std::vector<signed char> TypeOnly(unsigned int type) {
  return MessageBytes(MessageParser(type));
}

// Wire bytes spelled out: little-endian words, and texts as a length word,
// the bytes and zeros up to a multiple of 4.
void Word(std::vector<signed char>* out, uint32 word) {
  // The lowest byte goes first: 23 becomes 17 00 00 00 in hexadecimal.
  for (int i = 0; i < 4; ++i)
    out->push_back(static_cast<signed char>(word >> (8 * i)));
}

void Text(std::vector<signed char>* out, const std::string& text) {
  Word(out, static_cast<uint32>(text.size()));
  out->insert(out->end(), text.begin(), text.end());
  // Padding counts from the start of the whole buffer, which works because everything before the
  // text is already a multiple of 4 long. "ProfileList" takes 4 + 11 bytes and one zero,
  // "ProfileID" 4 + 9 bytes and three zeros, and "jpeg" needs none.
  while (out->size() % 4)
    out->push_back(0);
}

// A pickle: the payload's size, then the payload.
std::vector<signed char> Pickled(const std::vector<signed char>& payload) {
  std::vector<signed char> bytes;
  Word(&bytes, static_cast<uint32>(payload.size()));
  bytes.insert(bytes.end(), payload.begin(), payload.end());
  return bytes;
}

// Four words of payload, so the leading size word is 16 and the whole message is 20 bytes long.
std::vector<signed char> OlderCapabilities() {
  std::vector<signed char> p;
  Word(&p, 23);
  Word(&p, 1);  // tag
  Word(&p, 0);  // kind: word
  Word(&p, FourCharCode("jpeg"));
  return Pickled(p);
}

// Keys are written without a type word, values with one: 4 before a text, 2 before an integer, 6
// before a dictionary and 7 before a list. Byte order puts "ProfileList" ahead of "jpeg", because
// capitals sort before small letters. The payload comes to 112 bytes.
std::vector<signed char> NewerCapabilities() {
  std::vector<signed char> p;
  Word(&p, 23);
  Word(&p, 6);  // dictionary of 2, keys in byte order
  Word(&p, 2);
  Text(&p, "ProfileList");
  Word(&p, 7);  // list of 1
  Word(&p, 1);
  Word(&p, 4);
  Text(&p, "jpeg");
  Text(&p, "jpeg");
  Word(&p, 6);
  Word(&p, 2);
  Text(&p, "FormatID");
  Word(&p, 2);
  Word(&p, FourCharCode("jpeg"));
  Text(&p, "ProfileID");
  Word(&p, 4);
  Text(&p, "jpeg");
  return Pickled(p);
}

// Records what each picture looked like when it arrived.
class PictureRecorder : public VideoComponent::Observer {
 public:
  void videoComponentHasFrame(VideoComponent* sender,
                              const VideoFrameData& frame) override {
    EXPECT_NE(nullptr, sender);
    // The frame is copied, as the component reuses its buffers for the next picture.
    frames.push_back(frame);
  }

  std::vector<VideoFrameData> frames;
};

// The colour of pixel (x, y) of a decoded picture with the bytes R, G, B at
// `red`, rounded to full or empty channels to absorb JPEG noise.
uint32 ColourAt(const VideoFrameData& frame, int x, int y, int red) {
  // In a 480-wide 'PRGB' picture the stride is 1920, so pixel (471, 8) has its red byte at 8 x
  // 1920 + 471 x 4 + 1 = 17245. Channel bytes of 250, 4 and 10 there would come out as 0xFF0000.
  const char* p = &frame.data[y * frame.stride + x * 4 + red];
  uint32 colour = 0;
  for (int c = 0; c < 3; ++c)
    colour = colour << 8 | ((unsigned char)p[c] > 128 ? 0xFF : 0);
  return colour;
}

class VideoComponentTest
    : public ::testing::TestWithParam<transport::test::HarnessFactory> {
 protected:
  // The runtime folder is redirected to the test's own directory, so the frame file is written
  // there and not in the user's real one.
  VideoComponentTest()
      : runtime_(runtime_dir::kOverrideVariable, dir_.path().c_str()) {
    transport::test::ConfigureAsHost(&transport_);
    harness_ = GetParam()(&transport_);
  }

  // A phone of `version`, connected and authorised.
  ScriptedPeer* Phone(const transport::VersionWords& version) {
    ScriptedPeer* phone = harness_->ConnectPhone();
    phone->SendHandshake(LUMORA_APP_ID, version, 1, nullptr);
    // The connection has to be up before the phone is marked as authorised. The wait also means
    // that transportDidConnect can pick the message forms before a test sends anything.
    harness_->RunUntil([this] { return transport_.IsConnected(); });
    transport_.SetClientAuthorized(true);
    return phone;
  }

  // The payloads `phone` received on the video channel, once there are
  // `expected` of them or nothing more comes.
  std::vector<std::vector<signed char>> VideoMessages(ScriptedPeer* phone,
                                                      size_t expected) {
    std::vector<std::vector<signed char>> messages;
    harness_->RunUntil([&] {
      // The list is rebuilt on each check, because received() still holds the messages seen the
      // time before and they would be counted twice.
      messages.clear();
      for (const ScriptedPeer::Message& message : phone->received()) {
        if (message.id == transport::kVideoComponentID)
          messages.push_back(message.payload);
      }
      return messages.size() >= expected;
    });
    return messages;
  }

  std::string FrameFile() const {
    // A file that does not exist reads as an empty string, which callers take as no picture yet.
    std::ifstream in(dir_.path() + "/com.trevalloc.shmem.KestovaVdig",
                     std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // Members are built in this order and destroyed in reverse: runtime_ needs the path of dir_, and
  // video_ and harness_ are gone before the transport_ they were given.
  base::test::ScopedTestDir dir_;
  base::test::ScopedEnvVar runtime_;
  transport::Transport transport_;
  VideoComponent video_{&transport_, transport::kVideoComponentID};
  std::unique_ptr<transport::test::HostHarness> harness_;
};

// Runs through versions on both sides of the switch to the newer forms, with 2.0 itself as the
// boundary. The last two cases show that a newer phone gets its full answer even if its source
// information can't be read.
TEST_P(VideoComponentTest, AnswersSourceInformationInThePhonesForm) {
  const std::vector<signed char> newer_source_info = [] {
    MessageParser msg(kVideoSourceInfoMessage);
    // An empty dictionary will do: the host checks that one can be read and doesn't look inside.
    msg.WriteDictionaryValue(DictionaryValue());
    return MessageBytes(msg);
  }();
  const std::vector<signed char> older_source_info = [] {
    MessageParser msg(kVideoSourceInfoMessage);
    // This plain text is also sent by a 2.0 phone below, where it stands for a message without the
    // dictionary the host expects.
    msg.WriteString(1, "Back Camera");
    return MessageBytes(msg);
  }();
  struct Case {
    const char* name;
    transport::VersionWords version;
    std::vector<signed char> source_info;
    std::vector<signed char> answer;
    std::vector<std::string> log;
  } cases[] = {
      {"1.9",
       PeerVersion(1, 9),
       older_source_info,
       OlderCapabilities(),
       {"INFO Received source info",
        "INFO Sending capabilities... (old format)"}},
      {"2.0",
       PeerVersion(2, 0),
       newer_source_info,
       NewerCapabilities(),
       {"INFO Received source info", "INFO Sending capabilities..."}},
      {"2.0.1",
       PeerVersion(2, 0, 1),
       newer_source_info,
       NewerCapabilities(),
       {"INFO Received source info", "INFO Sending capabilities..."}},
      {"2.0 without a dictionary",
       PeerVersion(2, 0),
       older_source_info,
       NewerCapabilities(),
       {"INFO Received source info", "ERROR Couldn't read message info",
        "INFO Sending capabilities..."}},
      {"2.0 with only the type",
       PeerVersion(2, 0),
       TypeOnly(kVideoSourceInfoMessage),
       NewerCapabilities(),
       {"INFO Received source info", "ERROR Couldn't read message info",
        "INFO Sending capabilities..."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedPeer* phone = Phone(c.version);
    // Capturing starts after the phone has connected, so whatever the connection itself logs stays
    // out of the comparison.
    base::test::ScopedLogCapture log;
    phone->SendMessage(transport::kVideoComponentID, c.source_info);
    // Over TCP the host holds a second small frame until the phone
    // acknowledges the first, longer than the harness waits in quiet.
    VideoMessages(phone, 1);
    // Every source information is answered again.
    phone->SendMessage(transport::kVideoComponentID, c.source_info);
    EXPECT_EQ((std::vector<std::vector<signed char>>{c.answer, c.answer}),
              VideoMessages(phone, 2));
    // Two source informations were sent, so the log lines of one exchange must appear twice, in
    // the same order.
    std::vector<std::string> twice = c.log;
    twice.insert(twice.end(), c.log.begin(), c.log.end());
    EXPECT_EQ(twice, log.Messages());
    // The old connection must be fully gone before the next case connects a phone of another
    // version to the same transport.
    phone->Close();
    harness_->RunUntil([this] { return !transport_.IsConnected(); });
  }
}

TEST_P(VideoComponentTest, DecodesAndTurnsPictures) {
  const uint32 rgbx = FourCharCode("RGBX"), prgb = FourCharCode("PRGB");
  // The data is still a good JPEG; the format code alone must keep it from the decoder.
  VideoFrameData not_jpeg = JpegFrame(0);
  not_jpeg.format = 24;
  // The reverse case: the code says JPEG but the bytes are not one, so it is the decoder that has
  // to refuse.
  VideoFrameData undecodable = JpegFrame(0);
  undecodable.data.assign(100, 'x');
  // The stated size is larger than the 640x480 JPEG. The expected 480x640 result shows that the
  // size comes from the decoded image and not from the message.
  VideoFrameData oversized = JpegFrame(1);
  oversized.width = 4000;
  oversized.height = 3000;
  VideoFrameData unset_size = JpegFrame(1);
  unset_size.width = 0xFFFFFFFF;
  unset_size.height = 0xFFFFFFFF;
  // Colours follow the turn: with flag 1 the picture goes a quarter counterclockwise, its blue
  // right half becomes the top, and both top corners are blue. The format tells which path was
  // taken: 'RGBX' straight from the decoder, 'PRGB' after a turn or a mirroring redrew the
  // picture.
  struct Case {
    const char* name;
    bool newer;
    std::vector<signed char> message;
    bool mirror;
    // What reaches the observer; width 0 for nothing.
    uint32 width, height, format;
    // Flags as the observer sees them: 1 and 8 are back to 0 after the redraw, while 16 passes
    // through.
    int flags;
    // Colours at the top corners, as 0xRRGGBB.
    uint32 left, right;
  } cases[] = {
      {"flags 0", true, NewerPicture(JpegFrame(0)), false, 640, 480, rgbx, 0,
       kRed, kBlue},
      {"flags 1", true, NewerPicture(JpegFrame(1)), false, 480, 640, prgb, 0,
       kBlue, kBlue},
      {"flags 8 asks for a redraw", true, NewerPicture(JpegFrame(8)), false,
       640, 480, prgb, 0, kRed, kBlue},
      {"flags 16 asks for no turn", true, NewerPicture(JpegFrame(16)), false,
       640, 480, rgbx, 16, kRed, kBlue},
      {"mirrored", true, NewerPicture(JpegFrame(0)), true, 640, 480, prgb, 0,
       kBlue, kRed},
      {"older form", false, OlderPicture(JpegFrame(1)), false, 480, 640, prgb,
       0, kBlue, kBlue},
      {"stated larger", true, NewerPicture(oversized), false, 480, 640, prgb, 0,
       kBlue, kBlue},
      {"older form without a size", false, OlderPicture(unset_size), false, 480,
       640, prgb, 0, kBlue, kBlue},
      {"format 24", true, NewerPicture(not_jpeg), false, 0, 0, 0, 0, 0, 0},
      {"undecodable", true, NewerPicture(undecodable), false, 0, 0, 0, 0, 0, 0},
      {"older form to a newer phone", true, OlderPicture(JpegFrame(0)), false,
       0, 0, 0, 0, 0, 0},
      {"newer form to an older phone", false, NewerPicture(JpegFrame(0)), false,
       0, 0, 0, 0, 0, 0},
      {"capability list from the phone", true,
       TypeOnly(kVideoCapabilityListMessage), false, 0, 0, 0, 0, 0, 0},
      {"type 5", true, TypeOnly(5), false, 0, 0, 0, 0, 0, 0},
  };
  // The real consumers ride along, so that ASan sees them read every
  // picture that gets through.
  PictureRecorder recorder;
  VideoDriver driver;
  Snapshot snapshot;
  video_.AddObserver(&recorder);
  video_.AddObserver(&driver);
  video_.AddObserver(&snapshot);
  // One connection serves all cases of a form, so pictures of different sizes and rejected
  // messages follow each other through the same reused buffers.
  for (bool newer : {false, true}) {
    ScriptedPeer* phone =
        Phone(newer ? PeerVersion(2, 0, 1) : PeerVersion(1, 9));
    for (const Case& c : cases) {
      if (c.newer != newer)
        continue;
      SCOPED_TRACE(c.name);
      recorder.frames.clear();
      // Set for every case, or the mirrored one would affect those after it.
      video_.set_mirror(c.mirror);
      phone->SendMessage(transport::kVideoComponentID, c.message);
      harness_->RunPending();
      if (c.width == 0) {
        EXPECT_TRUE(recorder.frames.empty());
        continue;
      }
      ASSERT_EQ(1u, recorder.frames.size());
      const VideoFrameData& frame = recorder.frames[0];
      EXPECT_EQ(c.width, frame.width);
      EXPECT_EQ(c.height, frame.height);
      EXPECT_EQ(c.format, frame.format);
      // Rows have no gaps: 480 x 4 = 1920 bytes. Times 640 rows that is 1228800 bytes, the same
      // total as for 640x480, so width, height and stride are checked separately.
      EXPECT_EQ(int32(c.width * 4), frame.stride);
      EXPECT_EQ(size_t(c.width) * c.height * 4, frame.data.size());
      EXPECT_EQ(c.flags, frame.flags);
      EXPECT_TRUE(frame.key_frame);
      // The older form carries no time stamp.
      EXPECT_EQ(newer ? 1234567890123 : 0, frame.timestamp);
      // Red is the first byte of a pixel in 'RGBX' but the second in 'PRGB', where the alpha byte
      // leads.
      const int red = frame.format == rgbx ? 0 : 1;
      EXPECT_EQ(c.left, ColourAt(frame, 8, 8, red));
      // Column width - 9 mirrors column 8 at the other side: 631 of 640, or 471 of 480. Both keep
      // clear of the very edge.
      EXPECT_EQ(c.right, ColourAt(frame, c.width - 9, 8, red));
      EXPECT_TRUE(
          snapshot.MakeSnapshot(FilePath(dir_.path()).Append("snapshot.jpg")));
    }
    phone->Close();
    harness_->RunUntil([this] { return !transport_.IsConnected(); });
  }
  // The observers are locals while video_ belongs to the fixture and lives on, so it must not keep
  // pointers to them.
  video_.RemoveObserver(&recorder);
  video_.RemoveObserver(&driver);
  video_.RemoveObserver(&snapshot);
}

// Stands for an observer that is not built here and checks, when its turn
// comes, what the observers before it have done with the picture.
class OrderProbe : public VideoComponent::Observer {
 public:
  // The calls vector stays the caller's and has to outlive the probe; the state function is
  // copied.
  OrderProbe(const char* name,
             std::vector<std::string>* calls,
             const std::function<std::string()>& state)
      : name_(name), calls_(calls), state_(state) {}
  void videoComponentHasFrame(VideoComponent*, const VideoFrameData&) override {
    calls_->push_back(name_ + ": " + state_());
  }

 private:
  std::string name_;
  std::vector<std::string>* calls_;
  std::function<std::string()> state_;
};

// Two probes stand around the video driver and the snapshot taker. The first must find that
// neither has seen the picture, the last that both are done with it.
TEST_P(VideoComponentTest, ObserversRunInOrderOncePerPicture) {
  Snapshot snapshot;
  const auto state = [&] {
    const std::string file = FrameFile();
    // The size check guards the index and treats a missing file as not fed. The byte looked at is
    // the first Cb value, which is 128 even for black, so a nonzero byte means a picture was
    // written.
    const bool fed =
        file.size() > kFramePictureOffset && file[kFramePictureOffset] != 0;
    // A snapshot can't be made before a picture was delivered, so success tells that the snapshot
    // taker has had its turn.
    const bool kept =
        snapshot.MakeSnapshot(FilePath(dir_.path()).Append("probe.jpg"));
    return std::string(fed ? "fed" : "not fed") + ", " +
           (kept ? "kept" : "not kept");
  };
  std::vector<std::string> calls;
  OrderProbe bridge("bridge", &calls, state);
  VideoDriver driver;
  OrderProbe recorder("recorder", &calls, state);
  video_.AddObserver(&bridge);
  video_.AddObserver(&driver);
  video_.AddObserver(&snapshot);
  video_.AddObserver(&recorder);

  ScriptedPeer* phone = Phone(PeerVersion(2, 0, 1));
  phone->SendMessage(transport::kVideoComponentID, NewerPicture(JpegFrame(1)));
  harness_->RunPending();
  // One entry per probe also proves that a single message leads to a single round of calls.
  EXPECT_EQ((std::vector<std::string>{"bridge: not fed, not kept",
                                      "recorder: fed, kept"}),
            calls);

  video_.RemoveObserver(&bridge);
  video_.RemoveObserver(&driver);
  video_.RemoveObserver(&snapshot);
  video_.RemoveObserver(&recorder);
}

TEST_P(VideoComponentTest, UnreadableNewerPictureIsLogged) {
  PictureRecorder recorder;
  video_.AddObserver(&recorder);
  ScriptedPeer* phone = Phone(PeerVersion(2, 0));
  base::test::ScopedLogCapture log;
  // A message with nothing after its type gives the newer form no dictionary to read, so the
  // picture is dropped with an error and the observers are not called.
  phone->SendMessage(transport::kVideoComponentID,
                     TypeOnly(kVideoFrameMessage));
  harness_->RunPending();
  EXPECT_TRUE(recorder.frames.empty());
  EXPECT_EQ(std::vector<std::string>{"ERROR Couldn't read message info"},
            log.Messages());
  // Nothing is ever answered to a picture.
  EXPECT_TRUE(VideoMessages(phone, 1).empty());
  video_.RemoveObserver(&recorder);
}

INSTANTIATE_TEST_SUITE_P(InMemory,
                         VideoComponentTest,
                         ::testing::Values(&transport::test::MakeFakeHarness));
// Repeats the same tests over TCP, so that what they check does not hinge on one way of carrying
// the messages.
INSTANTIATE_TEST_SUITE_P(OverTcp,
                         VideoComponentTest,
                         ::testing::Values(&transport::test::MakeTcpHarness));

}  // namespace
}  // namespace component
