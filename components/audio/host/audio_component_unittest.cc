#include "components/audio/host/audio_component.h"

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/four_char_code.h"
#include "base/test/scoped_log_capture.h"
#include "base/test/thread_test_util.h"
#include "base/values.h"
#include "components/audio/audio_messages.h"
#include "components/audio/ilbc_audio_converters.h"
#include "components/audio/tone_test_util.h"
#include "components/message_bytes.h"
#include "components/message_parser.h"
#include "lumora_build_config.h"
#include "platform/cf/run_loop.h"
#include "tests/peer/host_harness.h"
#include "tests/peer/scripted_peer.h"
#include "transport/transport.h"
#include "transport/transport_constants.h"

// The sanitizers' count of heap bytes in use, where one runs.
extern "C" size_t __sanitizer_get_current_allocated_bytes()
    __attribute__((weak));

namespace component {
namespace {

size_t AllocatedBytes() {
  if (__sanitizer_get_current_allocated_bytes)
    return __sanitizer_get_current_allocated_bytes();
  return mallinfo2().uordblks;
}

using transport::test::ScriptedPeer;
using Payload = std::vector<signed char>;

constexpr uint32 kIlbc = base::FourCharCode("ilbc");
constexpr uint32 kLpcm = base::FourCharCode("lpcm");

Payload SourceInfo() {
  return MessageBytes(MessageParser(kSourceInfoMessage));
}

Payload SelectMessage(const DictionaryValue& select) {
  MessageParser msg(kSelectProfileMessage);
  msg.WriteDictionaryValue(select);
  return MessageBytes(msg);
}

Payload SelectProfile(const std::string& id) {
  DictionaryValue select;
  select.SetString(kProfileIdKey, id);
  return SelectMessage(select);
}

// A type-1 message with |value|, then |data| under tag 0 unless null.
Payload PacketMessage(const Value* value, const std::vector<uint8>* data) {
  MessageParser msg(kAudioPacketMessage);
  if (value)
    msg.WriteValue(*value);
  if (data) {
    msg.WriteData(0, reinterpret_cast<const char*>(data->data()),
                  static_cast<int>(data->size()));
  }
  return MessageBytes(msg);
}

// A 'lpcm' packet of 160 frames of a ramp starting at |first|.
Payload LpcmPacket(int64 timestamp, int16 first = 100) {
  AudioPacketData packet;
  packet.format = kLpcm;
  packet.timestamp = timestamp;
  for (int16 i = 0; i < 160; ++i) {
    const int16 sample = static_cast<int16>(first + 50 * i);
    packet.data.push_back(static_cast<uint8>(sample & 0xff));
    packet.data.push_back(static_cast<uint8>(sample >> 8));
  }
  MessageParser msg(kAudioPacketMessage);
  WriteAudioPacket(packet, &msg);
  return MessageBytes(msg);
}

Payload CapabilityList() {
  const AudioProfile kOffered[] = {
      {kAudioProfile_iLBC20, kIlbc, 160, 8000},
      {kAudioProfile_LPCM20_8kHZ, kLpcm, 160, 8000}};
  MessageParser msg(kCapabilityListMessage);
  WriteCapabilityList(kOffered, &msg);
  return MessageBytes(msg);
}

// Whether |lines| holds |wanted| in that order, other lines between.
bool HasInOrder(const std::vector<std::string>& lines,
                const std::vector<std::string>& wanted) {
  auto at = lines.begin();
  for (const std::string& line : wanted) {
    at = std::find(at, lines.end(), line);
    if (at == lines.end())
      return false;
    ++at;
  }
  return true;
}

bool Has(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

class BlockRecorder : public AudioComponent::Observer {
 public:
  void audioComponentHasSampleBuffer(AudioComponent* /*sender*/,
                                     const AudioPacketData& packet) override {
    blocks.push_back(packet);
  }
  std::vector<AudioPacketData> blocks;
};

// A host with the audio component and an accepted phone over the in-memory
// link.
class AudioComponentTest : public testing::Test {
 protected:
  AudioComponentTest() {
    transport::test::ConfigureAsHost(&transport_);
    harness_ = transport::test::MakeFakeHarness(&transport_);
    component_ = std::make_unique<AudioComponent>(&transport_,
                                                  transport::kAudioComponentID);
    component_->AddObserver(&recorder_);
    phone_ = Connect();
  }

  ~AudioComponentTest() override {
    if (component_)
      component_->RemoveObserver(&recorder_);
  }

  ScriptedPeer* Connect() {
    ScriptedPeer* phone = harness_->ConnectPhone();
    phone->SendHandshake(LUMORA_APP_ID, transport::test::PeerVersion(2, 0, 1),
                         1, nullptr);
    harness_->RunUntil([this] { return transport_.IsConnected(); });
    transport_.SetClientAuthorized(true);
    return phone;
  }

  void Disconnect() {
    phone_->Close();
    harness_->RunUntil([this] { return !transport_.IsConnected(); });
  }

  void Send(const Payload& payload) {
    phone_->SendMessage(transport::kAudioComponentID, payload);
  }

  // Sends `packet` and runs until the observers got one more block. The
  // decoder drops a packet that waited too long for it, as it may on a
  // loaded machine; one that gave no block for a while was dropped, and is
  // sent again.
  bool Deliver(const Payload& packet) {
    const size_t blocks = recorder_.blocks.size();
    for (int tries = 0; tries < 10; ++tries) {
      Send(packet);
      if (RunUntil([&] { return recorder_.blocks.size() > blocks; }, 2))
        return true;
    }
    return false;
  }

  // Runs the host's loop and the link until |done| holds; false after
  // |seconds|.
  bool RunUntil(const std::function<bool()>& done, double seconds = 10) {
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration<double>(seconds);
    while (true) {
      harness_->RunUntil(done);
      if (done())
        return true;
      if (std::chrono::steady_clock::now() > deadline)
        return false;
      cf::RunLoop::Current()->RunInMode(cf::kDefaultMode, 0.002, true);
    }
  }

  // Lets the threads and the loop run for |seconds|, for what must not
  // happen.
  void RunFor(double seconds) {
    RunUntil([] { return false; }, seconds);
  }

  // The audio messages the phone received.
  std::vector<Payload> AudioMessages() {
    std::vector<Payload> messages;
    for (const ScriptedPeer::Message& message : phone_->received()) {
      if (message.id == transport::kAudioComponentID)
        messages.push_back(message.payload);
    }
    return messages;
  }

  bool LogHas(const std::string& line) { return Has(log_.Messages(), line); }

  // Renders 512 frames at device time |time|.
  std::vector<int16> Render(int64 time) {
    std::vector<int16> buffer(512, 0);
    component_->audioDriverRenderCallback(nullptr, buffer.data(), 1024, time);
    return buffer;
  }

  base::test::ScopedLogCapture log_;
  transport::Transport transport_;
  std::unique_ptr<transport::test::HostHarness> harness_;
  std::unique_ptr<AudioComponent> component_;
  BlockRecorder recorder_;
  ScriptedPeer* phone_ = nullptr;
};

TEST_F(AudioComponentTest, Messages) {
  DictionaryValue empty;
  ListValue list;
  const std::vector<uint8> no_bytes;
  MessageParser info_with_body(kSourceInfoMessage);
  info_with_body.WriteUInt32(1, 7);

  const struct {
    const char* name;
    std::vector<Payload> sent;
    int lists;
    std::vector<std::string> lines;
  } kCases[] = {
      {"source information is answered with the list",
       {SourceInfo()},
       1,
       {"INFO Received source info", "INFO Sending capabilities..."}},
      {"a body in the source information is not read",
       {MessageBytes(info_with_body)},
       1,
       {}},
      {"two source informations give two lists",
       {SourceInfo(), SourceInfo()},
       2,
       {}},
      {"a select without a dictionary starts nothing",
       {MessageBytes(MessageParser(kSelectProfileMessage))},
       0,
       {"INFO Received select profile", "ERROR Couldn't read message info"}},
      {"a profile the host does not offer ends both threads",
       {SelectProfile("ilbc-30ms")},
       0,
       {"INFO Selected profile: ilbc-30ms",
        "ERROR Unknown profile 'ilbc-30ms'. End Thread.",
        "ERROR Unknown profile 'ilbc-30ms'. End Thread."}},
      {"a select without ProfileID selects the empty id",
       {SelectMessage(empty)},
       0,
       {"INFO Selected profile: ", "ERROR Unknown profile ''. End Thread.",
        "ERROR Unknown profile ''. End Thread."}},
      {"a packet without a value",
       {PacketMessage(nullptr, &no_bytes)},
       0,
       {"ERROR Couldn't parse audio packet message"}},
      {"a packet whose value is a list",
       {PacketMessage(&list, nullptr)},
       0,
       {"ERROR Dictionary expected but received 7"}},
      {"other types are ignored",
       {MessageBytes(MessageParser(kCapabilityListMessage)),
        MessageBytes(MessageParser(9))},
       0,
       {}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    for (const Payload& payload : c.sent)
      Send(payload);
    EXPECT_TRUE(RunUntil([&] { return HasInOrder(log_.Messages(), c.lines); }))
        << testing::PrintToString(log_.Messages());
    harness_->RunPending();
    EXPECT_EQ(std::vector<Payload>(c.lists, CapabilityList()), AudioMessages());
    // The case's threads, if any, have ended: nothing was decoded.
    EXPECT_FALSE(LogHas("INFO Decoding thread end"));
    Disconnect();
    phone_ = Connect();
  }
  EXPECT_TRUE(recorder_.blocks.empty());
}

TEST_F(AudioComponentTest, DecodesPacketsIntoThePlaybackRing) {
  Send(SelectProfile(kAudioProfile_LPCM20_8kHZ));
  ASSERT_TRUE(RunUntil([&] { return LogHas("INFO Encoding thread begin"); }));

  // Without data the conversion fails and the packet is dropped; without
  // "Timestamp" it is stored at -1 x 6.
  const std::vector<uint8> bytes(320, 1);
  DictionaryValue stamped;
  stamped.SetInteger(kFormatIdKey, static_cast<int>(kLpcm));
  stamped.SetInt64(kTimestampKey, 100);
  DictionaryValue unstamped;
  unstamped.SetInteger(kFormatIdKey, static_cast<int>(kLpcm));
  Send(PacketMessage(&stamped, nullptr));
  ASSERT_TRUE(Deliver(PacketMessage(&unstamped, &bytes)));
  ASSERT_EQ(1u, recorder_.blocks.size());
  EXPECT_EQ(-6, recorder_.blocks[0].timestamp);

  // Five 20 ms packets fill the 100 ms the render callback waits for.
  recorder_.blocks.clear();
  for (int64 i = 0; i < 5; ++i)
    ASSERT_TRUE(Deliver(LpcmPacket(1000 + 160 * i)));
  for (size_t i = 0; i < 5; ++i) {
    const AudioPacketData& block = recorder_.blocks[i];
    EXPECT_EQ(kLpcm, block.format);
    EXPECT_EQ(1u, block.source);
    EXPECT_EQ(6000 + 960 * static_cast<int64>(i), block.timestamp);
    EXPECT_EQ(1920u, block.data.size());
  }
  // The ring holds [6000, 10800): playback locks on at its start and plays
  // what the observers got.
  const std::vector<int16> played = Render(77);
  const int16* first =
      reinterpret_cast<const int16*>(recorder_.blocks[0].data.data());
  EXPECT_EQ(std::vector<int16>(first, first + 512), played);
  EXPECT_NE(std::vector<int16>(512, 0), played);
}

TEST_F(AudioComponentTest, EncodesTheDesktopSoundInto20msPackets) {
  Send(SelectProfile(kAudioProfile_LPCM20_8kHZ));
  ASSERT_TRUE(RunUntil([&] { return LogHas("INFO Encoding thread begin"); }));

  std::vector<std::vector<int16>> recorded;
  for (int i = 0; i < 3; ++i) {
    std::vector<int16> chunk(960);
    for (size_t f = 0; f < chunk.size(); ++f)
      chunk[f] = static_cast<int16>(1000 * i + f);
    recorded.push_back(chunk);
    component_->audioDriverRecordCallback(nullptr, chunk.data(), 1920,
                                          48000 + 960 * i);
    ASSERT_TRUE(RunUntil(
        [&] { return AudioMessages().size() == static_cast<size_t>(i + 1); }));
  }

  ASSERT_EQ(3u, recorder_.blocks.size());
  const std::vector<Payload> packets = AudioMessages();
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    MessageParser msg(reinterpret_cast<const char*>(packets[i].data()),
                      static_cast<int>(packets[i].size()), false);
    ASSERT_EQ(kAudioPacketMessage, msg.type());
    std::unique_ptr<DictionaryValue> info(msg.ReadDictionaryValue());
    ASSERT_TRUE(info);
    int value = 0;
    EXPECT_TRUE(info->GetInteger(kFormatIdKey, &value));
    EXPECT_EQ(static_cast<int>(kLpcm), value);
    EXPECT_TRUE(info->GetInteger(kPacketSizeBytesKey, &value));
    EXPECT_EQ(320, value);
    EXPECT_TRUE(info->GetInteger(kNumberFramesKey, &value));
    EXPECT_EQ(-1, value);
    AudioPacketData packet;
    ReadAudioPacket(*info, &msg, &packet);
    EXPECT_EQ(8000 + 160 * i, packet.timestamp);
    EXPECT_EQ(320u, packet.data.size());

    // The raw block goes to the observers with its 48 kHz time.
    const AudioPacketData& block = recorder_.blocks[i];
    EXPECT_EQ(kLpcm, block.format);
    EXPECT_EQ(0u, block.source);
    EXPECT_EQ(48000 + 960 * i, block.timestamp);
    const int16* samples = reinterpret_cast<const int16*>(block.data.data());
    EXPECT_EQ(recorded[i],
              std::vector<int16>(samples, samples + block.data.size() / 2));
  }
}

TEST_F(AudioComponentTest, IlbcProfileDecodesFramesAndSends40msPackets) {
  Send(SelectProfile(kAudioProfile_iLBC20));
  ASSERT_TRUE(RunUntil([&] { return LogHas("INFO Encoding thread begin"); }));

  // Two frames of a phone's packet become 40 ms at 48 kHz.
  iLBCAudioEncoder phone_encoder;
  std::vector<int16> tone(320);
  for (size_t i = 0; i < tone.size(); ++i)
    tone[i] = test::ToneSample(5000, 400, 8000, static_cast<int64>(i));
  ASSERT_TRUE(phone_encoder.Encode(tone.data(), 640));
  DictionaryValue info;
  info.SetInteger(kFormatIdKey, static_cast<int>(kIlbc));
  info.SetInt64(kTimestampKey, 160);
  const std::vector<uint8> frames(
      static_cast<const uint8*>(phone_encoder.data()),
      static_cast<const uint8*>(phone_encoder.data()) + phone_encoder.size());
  Send(PacketMessage(&info, &frames));
  ASSERT_TRUE(RunUntil([&] { return recorder_.blocks.size() == 1; }));
  EXPECT_EQ(960, recorder_.blocks[0].timestamp);
  EXPECT_EQ(3840u, recorder_.blocks[0].data.size());

  // The desktop's 20 ms blocks go out two by two, stamped with the first.
  // Which block the encoder starts on depends on when it first looks, so
  // each block carries its number and blocks come until two packets left.
  recorder_.blocks.clear();
  for (int i = 0; i < 200 && AudioMessages().size() < 2; ++i) {
    std::vector<int16> chunk(960, static_cast<int16>(i));
    component_->audioDriverRecordCallback(nullptr, chunk.data(), 1920,
                                          48000 + 960 * i);
    RunFor(0.005);
  }
  // A loaded machine may deliver a later packet in the same pass.
  const std::vector<Payload> packets = AudioMessages();
  ASSERT_GE(packets.size(), 2u);
  ASSERT_GE(recorder_.blocks.size(), 2u);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    MessageParser msg(reinterpret_cast<const char*>(packets[i].data()),
                      static_cast<int>(packets[i].size()), false);
    std::unique_ptr<DictionaryValue> packet_info(msg.ReadDictionaryValue());
    ASSERT_TRUE(packet_info);
    AudioPacketData packet;
    ReadAudioPacket(*packet_info, &msg, &packet);
    EXPECT_EQ(kIlbc, packet.format);
    EXPECT_EQ(76u, packet.data.size());
    const AudioPacketData& block = recorder_.blocks[i];
    ASSERT_EQ(3840u, block.data.size());
    const int first = reinterpret_cast<const int16*>(block.data.data())[0];
    EXPECT_EQ(48000 + 960 * first, block.timestamp);
    EXPECT_EQ(block.timestamp / 6, packet.timestamp);
  }
}

TEST_F(AudioComponentTest, RepeatedSelectRestartsThePair) {
  const int before = base::test::LiveThreadCount();
  Send(SelectProfile(kAudioProfile_LPCM20_8kHZ));
  ASSERT_TRUE(RunUntil([&] { return LogHas("INFO Encoding thread begin"); }));
  Send(SelectProfile(kAudioProfile_LPCM20_8kHZ));
  // The old pair ends before the new one begins; the two new threads log in
  // either order.
  const std::vector<std::string> ended = {"INFO Decoding thread end",
                                          "INFO Encoding thread end"};
  ASSERT_TRUE(RunUntil([&] {
    const std::vector<std::string> lines = log_.Messages();
    std::vector<std::string> decoder = ended;
    decoder.push_back("INFO Decoding thread begin");
    std::vector<std::string> encoder = ended;
    encoder.push_back("INFO Encoding thread begin");
    return HasInOrder(lines, decoder) && HasInOrder(lines, encoder);
  }));
  EXPECT_EQ(before + 2, base::test::LiveThreadCount());

  // The new pair is heard on the main loop.
  EXPECT_TRUE(Deliver(LpcmPacket(0)));
}

TEST_F(AudioComponentTest, DisconnectLeavesNoThreadsAndEmptyRingsAndQueues) {
  const int before = base::test::LiveThreadCount();
  Send(SelectProfile(kAudioProfile_LPCM20_8kHZ));
  for (int64 i = 0; i < 5; ++i)
    ASSERT_TRUE(Deliver(LpcmPacket(160 * i)));
  std::vector<int16> chunk(960, 5);
  component_->audioDriverRecordCallback(nullptr, chunk.data(), 1920, 0);
  ASSERT_TRUE(RunUntil([&] { return AudioMessages().size() == 1; }));
  EXPECT_NE(std::vector<int16>(512, 0), Render(0));
  EXPECT_EQ(before + 2, base::test::LiveThreadCount());

  Disconnect();
  EXPECT_EQ(before, base::test::LiveThreadCount());
  EXPECT_TRUE(LogHas("INFO Decoding thread end"));
  EXPECT_TRUE(LogHas("INFO Encoding thread end"));
  EXPECT_EQ(std::vector<int16>(512, 0), Render(512));

  // Packets that came while no thread ran are gone with the connection.
  phone_ = Connect();
  for (int64 i = 0; i < 5; ++i)
    Send(LpcmPacket(100000 + 160 * i));
  harness_->RunPending();
  Disconnect();
  recorder_.blocks.clear();
  phone_ = Connect();
  Send(SelectProfile(kAudioProfile_LPCM20_8kHZ));
  ASSERT_TRUE(RunUntil([&] { return LogHas("INFO Encoding thread begin"); }));
  RunFor(0.05);
  EXPECT_TRUE(recorder_.blocks.empty());
  // Nor is old desktop sound sent, and playback waits for 4800 new frames
  // (the phone's time starts over with the connection).
  EXPECT_TRUE(AudioMessages().empty());
  EXPECT_EQ(std::vector<int16>(512, 0), Render(1024));
  for (int64 i = 0; i < 4; ++i)
    ASSERT_TRUE(Deliver(LpcmPacket(160 * i)));
  EXPECT_EQ(std::vector<int16>(512, 0), Render(1536));
  ASSERT_TRUE(Deliver(LpcmPacket(160 * 4)));
  EXPECT_NE(std::vector<int16>(512, 0), Render(2048));
}

TEST_F(AudioComponentTest, PacketsWithoutADecodingThreadAreDropped) {
  // Sound the host cannot decode: no profile yet, then one it lacks.
  AudioPacketData large;
  large.format = kLpcm;
  large.data.assign(100 * 1000, 1);
  MessageParser msg(kAudioPacketMessage);
  WriteAudioPacket(large, &msg);
  const Payload packet = MessageBytes(msg);
  for (const char* profile : {"", "ilbc-30ms"}) {
    SCOPED_TRACE(profile);
    if (*profile)
      Send(SelectProfile(profile));
    const size_t before = AllocatedBytes();
    for (int i = 0; i < 100; ++i) {
      Send(packet);
      harness_->RunPending();
    }
    // 10 MB came in; none of it stays.
    EXPECT_LT(AllocatedBytes(), before + (2 << 20));
  }
  // Nothing of it is played once a profile works.
  Send(SelectProfile(kAudioProfile_LPCM20_8kHZ));
  ASSERT_TRUE(RunUntil([&] { return LogHas("INFO Encoding thread begin"); }));
  RunFor(0.05);
  EXPECT_TRUE(recorder_.blocks.empty());
}

TEST_F(AudioComponentTest, DestroyedWhileStreamingStopsItsThreads) {
  const int before = base::test::LiveThreadCount();
  Send(SelectProfile(kAudioProfile_LPCM20_8kHZ));
  ASSERT_TRUE(RunUntil([&] { return LogHas("INFO Encoding thread begin"); }));
  EXPECT_EQ(before + 2, base::test::LiveThreadCount());
  component_->RemoveObserver(&recorder_);
  component_.reset();
  EXPECT_EQ(before, base::test::LiveThreadCount());
}

}  // namespace
}  // namespace component
