/*
 * Runs the audio component against a scripted host over a phone-to-host link and checks what
 * reaches each side. The fixture joins the host's end, which keeps and sends messages, a recorder
 * on the phone's transport, and an audio backend that plays into a WAV file, records a tone and is
 * moved on with Tick. A streaming test calls Connect, then Stream, then ticks. Because the
 * component's threads sit between the link and the backend, the tests wait on message counts, log
 * lines or the stored sample time before they tick on or compare.
 */
#include "LumoraiPhone/Sources/audio/lumora_audio_component.h"

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "base/four_char_code.h"
#include "base/test/scoped_log_capture.h"
#include "base/test/scoped_test_dir.h"
#include "base/test/thread_test_util.h"
#include "base/values.h"
#include "components/audio/audio_messages.h"
#include "components/audio/tone_test_util.h"
#include "components/audio/wav_file.h"
#include "components/auth/transport_observer_impl.h"
#include "components/message_bytes.h"
#include "components/message_parser.h"
#include "gtest/gtest.h"
#include "platform/cf/run_loop.h"
#include "platform/cf/test_util.h"
#include "platform/phone_audio/backend.h"
#include "tests/phone_host/phone_host_link.h"
#include "transport/transport_constants.h"

namespace phone {
namespace {

using component::MessageParser;
using phone_audio::Backend;

std::vector<signed char> CapabilityList(
    const std::vector<std::string>& profiles) {
  MessageParser message(component::kCapabilityListMessage);
  DictionaryValue info;
  auto* list = new ListValue;
  for (const std::string& profile : profiles)
    list->Append(Value::CreateStringValue(profile));
  info.Set(component::kProfileListKey, list);
  message.WriteDictionaryValue(info);
  return component::MessageBytes(message);
}

std::vector<signed char> PacketMessage(int64 timestamp,
                                       const std::vector<int16>& samples) {
  // The byte count comes from the samples, two bytes each, so 160 samples make the 320 bytes of a
  // 20 ms packet at 8 kHz. The timestamp counts samples, so the next packet in a stream is 160
  // later.
  component::AudioPacketData packet;
  packet.format = base::FourCharCode("lpcm");
  packet.timestamp = timestamp;
  const uint8* bytes = reinterpret_cast<const uint8*>(samples.data());
  packet.data.assign(bytes, bytes + samples.size() * 2);
  MessageParser message(component::kAudioPacketMessage);
  component::WriteAudioPacket(packet, &message);
  return component::MessageBytes(message);
}

class RouteObserver : public LumoraAudioComponentObserver {
 public:
  void audioComponentRouteDidChange(LumoraAudioComponent*) override {
    ++changes;
  }
  int changes = 0;
};

// The host's end of the audio channel, scripted: it keeps what the phone
// sends and sends what the test gives it.
class HostChannel : public component::TransportObserverImpl {
 public:
  explicit HostChannel(transport::Transport* host)
      : TransportObserverImpl(host, transport::kAudioComponentID) {}

  void transportDidReceiveMessage(
      transport::Transport*,
      unsigned int,
      const std::vector<signed char>& payload) override {
    // Appended in order of arrival and not cleared between connections, so waits compare the size
    // with one noted beforehand and an index stays valid for the whole test.
    received.push_back(payload);
  }
  void Send(const std::vector<signed char>& payload) {
    transport()->SendMsg(msg_id(), payload);
  }
  // Message |index| as received.
  std::unique_ptr<MessageParser> Open(size_t index) const {
    // The index is not checked: wait until received holds the message before opening it. Each call
    // makes a new parser, so reads through an earlier one do not matter.
    return std::make_unique<MessageParser>(
        reinterpret_cast<const char*>(received[index].data()),
        static_cast<int>(received[index].size()), false);
  }

  std::vector<std::vector<signed char>> received;
};

// Notes the tags of the audio channel's written messages and counts its
// received ones; registered after the component, it hears of each message
// once the component has taken it.
class ChannelRecorder : public TransportDelegate {
 public:
  void packetWrittenWithID(uint32_t, long tag) override { tags.push_back(tag); }
  void packetReceivedWithID(const std::vector<signed char>&,
                            uint32_t) override {
    ++received;
  }
  std::optional<uint32_t> msgid() const override {
    return transport::kAudioComponentID;
  }
  std::vector<long> tags;
  size_t received = 0;
};

// Member order matters. The speaker path needs dir_ and the host channel needs link_, so those
// come first; component_ is last and is therefore destroyed first, while the transport and the
// backend it works with still exist.
class LumoraAudioComponentTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(backend_.SetSpeakerWav(speaker_path_));
    backend_.SetMicrophoneTone(1000, 0.5);
  }
  // The channel recorder is destroyed before link_, so it is taken off the transport here, while
  // both are still alive.
  void TearDown() override { link_.phone()->unregisterReceiver(&channel_); }

  // Connects and waits for the source information; false when it did not
  // come.
  bool Connect() {
    // On a second call the new component is built before the assignment destroys the old one, so
    // both exist for a moment.
    component_ = std::make_unique<LumoraAudioComponent>(
        link_.phone(), transport::kAudioComponentID);
    link_.phone()->registerReceiver(&channel_);
    // Noted before connecting: after a reconnect the host still holds the earlier connection's
    // messages, and only a further one may end the wait.
    const size_t before = host_.received.size();
    return link_.Connect() &&
           link_.RunUntil([&] { return host_.received.size() > before; });
  }
  // Sends a capability list and waits for the selection.
  bool Stream(const std::vector<std::string>& profiles = {"ilbc-20ms",
                                                          "lpcm-20ms-8kHz"}) {
    // The next message of whatever type ends the wait, so call this when no microphone packets are
    // on their way; without ticks there is no new sound to send.
    const size_t before = host_.received.size();
    host_.Send(CapabilityList(profiles));
    return link_.RunUntil([&] { return host_.received.size() > before; });
  }
  bool RunUntil(const std::function<bool()>& done) {
    return link_.RunUntil(done);
  }

  // Reads the whole file from its start, so sound played over an earlier connection is included
  // and a caller must skip it by its length.
  std::vector<int16> Played() const {
    component::WavAudio wav;
    std::string error;
    EXPECT_TRUE(component::ReadWavFile(speaker_path_, &wav, &error)) << error;
    return wav.samples;
  }

  std::vector<int16> PlayRamp(
      int64 from = 0,
      const std::vector<std::vector<signed char>>& more = {});

  // Whether every one of |lines| was logged.
  bool Logged(std::initializer_list<const char*> lines) const {
    // Compares whole lines, severity word included, and ignores their order and how often they
    // occur.
    const std::vector<std::string> logged = log_.Messages();
    return std::all_of(lines.begin(), lines.end(), [&](const char* line) {
      return std::find(logged.begin(), logged.end(), line) != logged.end();
    });
  }

  // Declared first, so it captures from before the other members are built until after they are
  // destroyed.
  base::test::ScopedLogCapture log_;
  base::test::ScopedTestDir dir_;
  const std::string speaker_path_ = dir_.path() + "/speaker.wav";
  Backend backend_{Backend::Clock::kManual};
  phone_host_test::PhoneHostLink link_;
  HostChannel host_{link_.host()};
  ChannelRecorder channel_;
  std::unique_ptr<LumoraAudioComponent> component_;
};

TEST_F(LumoraAudioComponentTest, AnOldHostHearsNothing) {
  link_.host()->set_app_version("1.9.0.3");
  component_ = std::make_unique<LumoraAudioComponent>(
      link_.phone(), transport::kAudioComponentID);
  ASSERT_TRUE(link_.Connect());
  // Gives a request that was wrongly sent the chance to arrive before the empty list is checked.
  cf::RunPendingPasses(cf::RunLoop::Current());
  EXPECT_TRUE(host_.received.empty());
  EXPECT_FALSE(component_->hasSpeaker());
  EXPECT_FALSE(component_->hasMicrophone());
}

TEST_F(LumoraAudioComponentTest, AsksANewHostForItsProfilesAndSelectsLpcm) {
  ASSERT_TRUE(Connect());
  EXPECT_TRUE(component_->hasSpeaker());
  EXPECT_TRUE(component_->hasMicrophone());
  EXPECT_EQ(component::kSourceInfoMessage, host_.Open(0)->type());
  // The type word and nothing after it.
  EXPECT_EQ(8u, host_.received[0].size());

  // The default list offers ilbc-20ms first, so the selection below shows that the component picks
  // by name and not by position.
  ASSERT_TRUE(Stream());
  std::unique_ptr<MessageParser> select = host_.Open(1);
  EXPECT_EQ(component::kSelectProfileMessage, select->type());
  std::unique_ptr<DictionaryValue> info(select->ReadDictionaryValue());
  ASSERT_TRUE(info);
  std::string profile;
  EXPECT_TRUE(info->GetString(component::kProfileIdKey, &profile));
  EXPECT_EQ("lpcm-20ms-8kHz", profile);
  EXPECT_EQ(1, backend_.running_units());
  // The begin lines are written by the two new threads, at a time the selection's arrival does not
  // fix, hence the wait.
  EXPECT_TRUE(RunUntil([&] {
    return Logged({"INFO Capability list received", "INFO Profile ilbc-20ms",
                   "INFO Profile lpcm-20ms-8kHz",
                   "INFO Select Profile lpcm-20ms-8kHz",
                   "INFO Decode thread begin", "INFO Encode thread begin"});
  }));

  // A second list while streaming starts nothing more.
  ASSERT_TRUE(Stream({"lpcm-20ms-8kHz"}));
  // The host does get another selection, which is what Stream waited for, but the audio unit is
  // still the first one.
  EXPECT_EQ(1, backend_.live_units());
  EXPECT_TRUE(Logged({"ERROR It seems like decode thread is already running",
                      "ERROR It seems like encode thread is already running"}));
}

TEST_F(LumoraAudioComponentTest, UnknownProfilesEndBothThreads) {
  ASSERT_TRUE(Connect());
  ASSERT_TRUE(Stream({"ilbc-20ms"}));
  std::unique_ptr<MessageParser> select = host_.Open(1);
  std::unique_ptr<DictionaryValue> info(select->ReadDictionaryValue());
  ASSERT_TRUE(info);
  // Differs from the expected result, so the comparison fails if GetString leaves the string
  // untouched.
  std::string profile = "unread";
  EXPECT_TRUE(info->GetString(component::kProfileIdKey, &profile));
  EXPECT_EQ("", profile);
  EXPECT_TRUE(RunUntil([&] {
    const std::vector<std::string> lines = log_.Messages();
    // Both threads log the same line, so it is counted; Logged would be content with the first of
    // them.
    return std::count(lines.begin(), lines.end(),
                      "ERROR Unknown profile. End Thread.") == 2;
  }));
  // The driver runs and plays silence.
  EXPECT_EQ(1, backend_.running_units());
}

TEST_F(LumoraAudioComponentTest, SendsTheMicrophoneIn320BytePackets) {
  ASSERT_TRUE(Connect());
  ASSERT_TRUE(Stream());
  // Two messages are in already, the source information and the selection, so the five packets
  // take indices 2 to 6.
  const size_t before = host_.received.size();
  // One block per tick, each sent once the encoding thread has cut it.
  for (size_t n = 1; n <= 5; ++n) {
    backend_.Tick();
    ASSERT_TRUE(RunUntil([&] { return host_.received.size() == before + n; }));
  }
  // Negative until the first packet has been read: the stream's starting time is not fixed, only
  // the step of 160 samples from one packet to the next.
  int64 last = -1;
  for (size_t i = before; i < host_.received.size(); ++i) {
    SCOPED_TRACE(i);
    std::unique_ptr<MessageParser> message = host_.Open(i);
    EXPECT_EQ(component::kAudioPacketMessage, message->type());
    std::unique_ptr<DictionaryValue> info(message->ReadDictionaryValue());
    ASSERT_TRUE(info);
    int value = 0;
    EXPECT_TRUE(info->GetInteger(component::kFormatIdKey, &value));
    EXPECT_EQ(static_cast<int>(base::FourCharCode("lpcm")), value);
    EXPECT_TRUE(info->GetInteger(component::kPacketSizeBytesKey, &value));
    EXPECT_EQ(320, value);
    EXPECT_TRUE(info->GetInteger(component::kNumberFramesKey, &value));
    EXPECT_EQ(-1, value);
    component::AudioPacketData packet;
    component::ReadAudioPacket(*info, message.get(), &packet);
    ASSERT_EQ(320u, packet.data.size());
    if (last >= 0) {
      EXPECT_EQ(last + 160, packet.timestamp);
    }
    last = packet.timestamp;
    // The samples are the microphone's at the packet's time.
    const int16* samples = reinterpret_cast<const int16*>(packet.data.data());
    // Checks samples 0, 40, 80 and 120 against the tone from SetUp: amplitude 0.5 * 32767 =
    // 16383.5, 1000 Hz, sampled at 8000 Hz. The tolerance of 1 leaves room for rounding to whole
    // samples.
    for (int n = 0; n < 160; n += 40) {
      EXPECT_NEAR(component::test::ToneSample(0.5 * 32767, 1000, 8000,
                                              packet.timestamp + n),
                  samples[n], 1);
    }
  }
  // The source information and the selection went out with tag 0, each
  // packet with tag 1.
  ASSERT_TRUE(RunUntil([&] { return channel_.tags.size() == 7; }));
  EXPECT_EQ((std::vector<long>{0, 0, 1, 1, 1, 1, 1}), channel_.tags);
}

// Feeds ten 20 ms packets of a rising count from sample time |from|, then
// the messages |more|, and once the phone has read them all and stored the
// ramp ticks until sound plays. The manual clock renders far faster than
// real time: ticking while the decoding thread is behind would run the
// playback past the stored sound.
std::vector<int16> LumoraAudioComponentTest::PlayRamp(
    int64 from,
    const std::vector<std::vector<signed char>>& more) {
  // Taken as a starting count because the recorder has already counted the messages received
  // before this call.
  const size_t before = channel_.received;
  std::vector<int16> ramp(160);
  for (int p = 0; p < 10; ++p) {
    // Values run from 1 (p = 0, i = 0) to 1 + 9 * 160 + 159 = 1600. None is 0, so a zero in the
    // played file can only be silence.
    for (int i = 0; i < 160; ++i)
      ramp[i] = static_cast<int16>(1 + p * 160 + i);
    host_.Send(PacketMessage(from + p * 160, ramp));
  }
  for (const std::vector<signed char>& message : more)
    host_.Send(message);
  EXPECT_TRUE(
      RunUntil([&] { return channel_.received == before + 10 + more.size(); }));
  // The last packet covers from + 1440 up to from + 1600, so this end time means the newest part
  // of the ramp is in the playback ring.
  EXPECT_TRUE(
      RunUntil([&] { return component_->storedPlaybackEnd() == from + 1600; }));
  std::vector<int16> played;
  EXPECT_TRUE(RunUntil([&] {
    // One block of 160 frames for each check, until the file ends in sound.
    backend_.Tick();
    played = Played();
    return !played.empty() && played.back() != 0;
  }));
  // Playback runs 100 ms, or 800 samples, behind the newest sound. The tick that ended the loop
  // played 160 of them and these four play 640, which uses up the ramp; a further tick would have
  // nothing stored to play.
  for (int i = 0; i < 4; ++i)
    backend_.Tick();
  return Played();
}

// Locked on, what plays is the ramp without a gap, 800 frames of it.
void ExpectWholeRamp(const std::vector<int16>& played) {
  auto first = std::find_if(played.begin(), played.end(),
                            [](int16 s) { return s != 0; });
  // Must come before the loop: in a silent file first equals played.end(), and this assertion
  // returns before first + 1 could step past the end.
  ASSERT_EQ(800, played.end() - first);
  for (auto it = first + 1; it != played.end(); ++it)
    ASSERT_EQ(*(it - 1) + 1, *it);
}

TEST_F(LumoraAudioComponentTest, PlaysReceivedPacketsInOrder) {
  ASSERT_TRUE(Connect());
  ASSERT_TRUE(Stream());
  ExpectWholeRamp(PlayRamp());
}

TEST_F(LumoraAudioComponentTest, DropsSoundReadFarLaterThanTheStreamBefore) {
  ASSERT_TRUE(Connect());
  ASSERT_TRUE(Stream());
  // 10 s older than the ramp, as the buffers of a phone that stopped
  // reading hand it over behind newer sound.
  std::vector<std::vector<signed char>> stale;
  // The ramp has no -7, so a single stale sample among the played ones breaks the rising count.
  // The ramp starts at 80000, which is 10 s at 8000 samples a second.
  for (int p = 0; p < 10; ++p)
    stale.push_back(PacketMessage(p * 160, std::vector<int16>(160, -7)));
  ExpectWholeRamp(PlayRamp(80000, stale));
}

TEST_F(LumoraAudioComponentTest, DisconnectLeavesNothingRunning) {
  // Counted before the component exists, so that the two threads added by streaming, and their
  // end, show as a difference.
  const int threads = base::test::LiveThreadCount();
  ASSERT_TRUE(Connect());
  ASSERT_TRUE(Stream());
  // Both switches are moved from their resting state, so that the checks after the disconnect can
  // see them go back.
  component_->setMuteMicrophone(true);
  component_->setSpeaker(true);
  EXPECT_TRUE(component_->speaker());
  EXPECT_EQ(threads + 2, base::test::LiveThreadCount());
  const size_t played = PlayRamp().size();

  link_.phone()->disconnect();
  ASSERT_TRUE(
      RunUntil([&] { return base::test::LiveThreadCount() == threads; }));
  EXPECT_EQ(0, backend_.running_units());
  EXPECT_FALSE(component_->muteMicrophone());
  EXPECT_FALSE(component_->speaker());
  EXPECT_TRUE(Logged({"INFO Decode thread end", "INFO Encode thread end"}));

  // Streaming again starts from empty rings: silence until new packets.
  ASSERT_TRUE(Connect());
  ASSERT_TRUE(Stream());
  for (int i = 0; i < 10; ++i)
    backend_.Tick();
  const std::vector<int16> after = Played();
  // The speaker file goes on where it was: ten ticks of 160 frames add 1600 samples after those of
  // the first connection.
  ASSERT_EQ(played + 1600, after.size());
  EXPECT_TRUE(std::all_of(after.begin() + played, after.end(),
                          [](int16 s) { return s == 0; }));

  // The host ending the connection stops everything too.
  link_.host()->Disconnect();
  ASSERT_TRUE(RunUntil(
      [&] { return link_.phone()->state() == kTransportStateDisconnected; }));
  // Compared without a further wait, so the threads must have ended by the time the phone's
  // transport is seen as disconnected.
  EXPECT_EQ(threads, base::test::LiveThreadCount());
  EXPECT_EQ(0, backend_.running_units());
}

TEST_F(LumoraAudioComponentTest, TellsObserversOfRouteChanges) {
  component_ = std::make_unique<LumoraAudioComponent>(
      link_.phone(), transport::kAudioComponentID);
  RouteObserver observer;
  component_->addObserver(&observer);
  // Adding the same observer twice must not double its calls: the first change below counts 1, not
  // 2.
  component_->addObserver(&observer);
  backend_.ChangeRoute("HeadsetInOut", 2);
  EXPECT_EQ(1, observer.changes);
  backend_.ChangeRoute("Headphones", 3);
  EXPECT_EQ(1, observer.changes);
  component_->removeObserver(&observer);
  // Uses 2 again, the number that did reach the observer above, so that the unchanged count tests
  // the removal.
  backend_.ChangeRoute("Speaker", 2);
  EXPECT_EQ(1, observer.changes);
}

}  // namespace
}  // namespace phone
