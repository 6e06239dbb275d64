// The host's audio path end to end, in real time: a scripted phone on
// 127.0.0.1, the audio component on the host transport, the audio device
// driver on tonquayd's two devices, and an application of the audio system
// on each device's other side.
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/four_char_code.h"
#include "base/values.h"
#include "components/audio/audio_messages.h"
#include "components/audio/device/iokit_audio_driver.h"
#include "components/audio/host/audio_component.h"
#include "components/audio/ilbc_audio_converters.h"
#include "components/audio/tone_test_util.h"
#include "components/message_bytes.h"
#include "components/message_parser.h"
#include "lumora_build_config.h"
#include "platform/cf/run_loop.h"
#include "platform/coreaudio/device_unit.h"
#include "tests/audio_system/scoped_tonquayd.h"
#include "tests/peer/host_harness.h"
#include "tests/peer/scripted_peer.h"
#include "transport/transport.h"
#include "transport/transport_constants.h"

namespace component {
namespace {

using Clock = std::chrono::steady_clock;

constexpr double kToneHz = 1000;
constexpr double kToneAmplitude = 8000;
constexpr uint32 kIlbc = base::FourCharCode("ilbc");
constexpr uint32 kLpcm = base::FourCharCode("lpcm");

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// An application on one of tonquayd's devices: it plays a 48 kHz tone into
// it, or records it and notes when the first sound arrived.
class DeviceApplication {
 public:
  DeviceApplication(const std::string& uid, bool plays) {
    coreaudio::OpenDeviceUnit(uid, plays, plays ? &Play : &Record, this,
                              &unit_);
  }
  ~DeviceApplication() {
    if (unit_)
      coreaudio::DisposeAudioUnit(unit_);
  }

  bool Start() {
    return unit_ && coreaudio::StartAudioUnit(unit_) == coreaudio::kNoErr;
  }
  // Synchronous: no callback runs after it.
  void Stop() { coreaudio::StopAudioUnit(unit_); }

  std::vector<int16> recorded() {
    std::lock_guard<std::mutex> hold(lock_);
    return recorded_;
  }
  // When the first recorded block with sound arrived, and where it starts
  // in recorded(); none yet: false.
  bool first_sound(Clock::time_point* when, size_t* index) {
    std::lock_guard<std::mutex> hold(lock_);
    *when = first_sound_;
    *index = first_sound_index_;
    return heard_;
  }

 private:
  static coreaudio::OSStatus Play(void* /*context*/,
                                  coreaudio::AudioUnitRenderActionFlags*,
                                  const coreaudio::AudioTimeStamp* timeStamp,
                                  uint32_t,
                                  uint32_t frameCount,
                                  coreaudio::AudioBufferList* data) {
    auto* samples = static_cast<int16*>(data->buffers[0].data);
    const auto start = static_cast<int64>(timeStamp->sampleTime);
    for (uint32_t i = 0; i < frameCount; ++i)
      samples[i] = test::ToneSample(kToneAmplitude, kToneHz, 48000, start + i);
    return coreaudio::kNoErr;
  }

  static coreaudio::OSStatus Record(
      void* context,
      coreaudio::AudioUnitRenderActionFlags* flags,
      const coreaudio::AudioTimeStamp* timeStamp,
      uint32_t bus,
      uint32_t frameCount,
      coreaudio::AudioBufferList*) {
    auto* self = static_cast<DeviceApplication*>(context);
    coreaudio::AudioBufferList list = {1, {{1, 0, nullptr}}};
    const coreaudio::OSStatus result = coreaudio::RenderAudioUnit(
        self->unit_, flags, timeStamp, bus, frameCount, &list);
    if (result != coreaudio::kNoErr)
      return result;
    const auto* samples = static_cast<const int16*>(list.buffers[0].data);
    std::lock_guard<std::mutex> hold(self->lock_);
    for (uint32_t i = 0; i < frameCount; ++i) {
      if (samples[i] != 0 && !self->heard_) {
        self->heard_ = true;
        self->first_sound_ = Clock::now();
        self->first_sound_index_ = self->recorded_.size() + i;
      }
    }
    self->recorded_.insert(self->recorded_.end(), samples,
                           samples + frameCount);
    return coreaudio::kNoErr;
  }

  coreaudio::AudioUnit unit_ = nullptr;
  std::mutex lock_;
  std::vector<int16> recorded_;
  bool heard_ = false;
  Clock::time_point first_sound_;
  size_t first_sound_index_ = 0;
};

struct ReceivedPacket {
  double arrival;
  AudioPacketData packet;
  int packet_size_bytes;
  int number_frames;
};

// Runs with each profile the host offers: iLBC in packets of two 20 ms
// frames, linear PCM in packets of one 20 ms block.
class HostAudioTest : public testing::TestWithParam<const char*> {
 protected:
  bool ilbc() const { return std::string(GetParam()) == kAudioProfile_iLBC20; }
  uint32 format() const { return ilbc() ? kIlbc : kLpcm; }
  // 8 kHz frames and bytes of a packet of the profile.
  int64 packet_frames() const { return ilbc() ? 320 : 160; }
  size_t packet_bytes() const { return ilbc() ? 76 : 320; }
  // Packets in a second of sound.
  int second() const { return static_cast<int>(8000 / packet_frames()); }

  void SetUp() override {
    const std::string line = tonquayd_.Start(TONQUAYD_PATH);
    ASSERT_EQ(0u, line.rfind("tonquayd: listening on ", 0)) << line;

    transport::test::ConfigureAsHost(&transport_);
    harness_ = transport::test::MakeTcpHarness(&transport_);
    component_ = std::make_unique<AudioComponent>(&transport_,
                                                  transport::kAudioComponentID);
    driver_.delegate = component_.get();

    // As the application does once the phone is accepted.
    phone_ = harness_->ConnectPhone();
    ASSERT_TRUE(phone_);
    phone_->SendHandshake(LUMORA_APP_ID, transport::test::PeerVersion(2, 0, 1),
                          1, nullptr);
    ASSERT_TRUE(
        harness_->RunUntil([this] { return transport_.IsConnected(); }));
    transport_.SetClientAuthorized(true);
    ASSERT_TRUE(driver_.Open());
    ASSERT_TRUE(driver_.Start());

    Send(MessageParser(kSourceInfoMessage));
    MessageParser select(kSelectProfileMessage);
    DictionaryValue profile;
    profile.SetString(kProfileIdKey, GetParam());
    select.WriteDictionaryValue(profile);
    Send(select);
  }

  void TearDown() override {
    // The application stops the units before the component hears of the
    // disconnect.
    driver_.Stop();
    driver_.Close();
    if (phone_) {
      phone_->Close();
      harness_->RunUntil([this] { return !transport_.IsConnected(); });
    }
    component_.reset();
    EXPECT_EQ(0, tonquayd_.Stop());
  }

  void Send(const MessageParser& msg) {
    phone_->SendMessage(transport::kAudioComponentID, MessageBytes(msg));
  }

  // Runs the host and the phone for `seconds` of real time, calling
  // `tick(elapsed)` on every pass, or until a tick answers true.
  void RunFor(double seconds, const std::function<bool(double)>& tick) {
    const Clock::time_point start = Clock::now();
    cf::RunLoop* loop = cf::RunLoop::Current();
    for (double elapsed = 0; elapsed < seconds; elapsed = SecondsSince(start)) {
      if (tick(elapsed))
        return;
      loop->RunInMode(cf::kDefaultMode, 0.001, true);
      phone_->Poll();
    }
  }

  // The audio packets the phone received from index `from` on.
  void TakePackets(size_t* from,
                   double now,
                   std::vector<ReceivedPacket>* packets) {
    const std::vector<transport::test::ScriptedPeer::Message>& received =
        phone_->received();
    for (; *from < received.size(); ++*from) {
      const auto& message = received[*from];
      if (message.id != transport::kAudioComponentID)
        continue;
      MessageParser msg(reinterpret_cast<const char*>(message.payload.data()),
                        static_cast<int>(message.payload.size()), false);
      if (msg.type() != kAudioPacketMessage)
        continue;
      std::unique_ptr<DictionaryValue> info(msg.ReadDictionaryValue());
      ASSERT_TRUE(info);
      ReceivedPacket packet = {now, {}, -2, -2};
      info->GetInteger(kPacketSizeBytesKey, &packet.packet_size_bytes);
      info->GetInteger(kNumberFramesKey, &packet.number_frames);
      ReadAudioPacket(*info, &msg, &packet.packet);
      packets->push_back(packet);
    }
  }

  audio_system_test::ScopedTonquayd tonquayd_;
  transport::Transport transport_;
  std::unique_ptr<transport::test::HostHarness> harness_;
  std::unique_ptr<AudioComponent> component_;
  IOKitAudioDriver driver_;
  transport::test::ScriptedPeer* phone_ = nullptr;
};

TEST_P(HostAudioTest, PhoneToneComesOutOfTheMicrophone100msLater) {
  DeviceApplication recorder(output_device_name, false);
  ASSERT_TRUE(recorder.Start());

  // A packet of an 8 kHz tone as often as the phone sends them.
  iLBCAudioEncoder encoder;
  const double interval = static_cast<double>(packet_frames()) / 8000;
  const Clock::time_point start = Clock::now();
  int sent = 0;
  RunFor(1.5, [&](double elapsed) {
    while (sent < second() && sent * interval <= elapsed) {
      AudioPacketData packet;
      packet.format = format();
      packet.timestamp = packet_frames() * sent;
      std::vector<int16> tone(packet_frames());
      for (int64 i = 0; i < packet_frames(); ++i) {
        tone[i] = test::ToneSample(kToneAmplitude, kToneHz, 8000,
                                   packet.timestamp + i);
      }
      const uint8* bytes = reinterpret_cast<const uint8*>(tone.data());
      int size = static_cast<int>(tone.size() * 2);
      if (ilbc()) {
        EXPECT_TRUE(encoder.Encode(tone.data(), size));
        bytes = static_cast<const uint8*>(encoder.data());
        size = encoder.size();
      }
      packet.data.assign(bytes, bytes + size);
      MessageParser msg(kAudioPacketMessage);
      WriteAudioPacket(packet, &msg);
      Send(msg);
      ++sent;
    }
    return false;
  });
  recorder.Stop();

  Clock::time_point heard;
  size_t index = 0;
  ASSERT_TRUE(recorder.first_sound(&heard, &index));
  // Playback waits for 100 ms of decoded sound, so nothing is heard before
  // 80 ms; the devices add a few blocks of their own, a loaded machine more.
  const double latency = std::chrono::duration<double>(heard - start).count();
  EXPECT_GE(latency, 0.08);
  EXPECT_LE(latency, 0.8);

  // Once the resampler has settled, the microphone carries the tone at
  // 48 kHz, nearly all its power at 1 kHz, in every 20 ms but those a loaded
  // machine lost.
  const test::ToneBlocks tone =
      test::CountToneBlocks(recorder.recorded(), index + 960, index + 960 * 50,
                            960, 48000, kToneHz, kToneAmplitude, 0.95);
  EXPECT_GE(tone.blocks, 5);
  EXPECT_TRUE(tone.heard()) << tone.clean << " of " << tone.blocks;
}

TEST_P(HostAudioTest, DesktopToneReachesThePhoneInPackets) {
  DeviceApplication player(input_device_name, true);
  ASSERT_TRUE(player.Start());

  // A second of sound, however long a loaded machine takes to send it.
  std::vector<ReceivedPacket> packets;
  size_t taken = 0;
  RunFor(30, [&](double elapsed) {
    TakePackets(&taken, elapsed, &packets);
    return packets.size() >= static_cast<size_t>(second());
  });
  player.Stop();

  ASSERT_GE(packets.size(), static_cast<size_t>(second()));
  for (size_t i = 0; i < packets.size(); ++i) {
    SCOPED_TRACE(i);
    const AudioPacketData& packet = packets[i].packet;
    EXPECT_EQ(format(), packet.format);
    EXPECT_EQ(packet_bytes(), packet.data.size());
    EXPECT_EQ(static_cast<int>(packet_bytes()), packets[i].packet_size_bytes);
    EXPECT_EQ(-1, packets[i].number_frames);
    // In order and apart; sound a loaded machine lost leaves a gap.
    if (i > 0) {
      EXPECT_GE(packet.timestamp,
                packets[i - 1].packet.timestamp + packet_frames());
    }
  }
  // The device hands over its sound in blocks of its own, so packets come
  // in small bursts; over the run they keep pace with the sound they carry.
  const double sound = static_cast<double>(packets.back().packet.timestamp -
                                           packets[5].packet.timestamp) /
                       8000;
  const double took = packets.back().arrival - packets[5].arrival;
  EXPECT_GT(took, sound * 0.5);
  EXPECT_LT(took, sound * 2);
  // The tone came through at 8 kHz, in every packet but those a loaded
  // machine lost; iLBC packets are decoded in order, as the phone does.
  iLBCAudioDecoder decoder;
  std::vector<int16> carried;
  for (const ReceivedPacket& received : packets) {
    const std::vector<uint8>* data = &received.packet.data;
    std::vector<uint8> pcm;
    if (ilbc()) {
      ASSERT_TRUE(decoder.Decode(data->data(), static_cast<int>(data->size())));
      const uint8* decoded = static_cast<const uint8*>(decoder.data());
      pcm.assign(decoded, decoded + decoder.size());
      data = &pcm;
    }
    const auto* samples = reinterpret_cast<const int16*>(data->data());
    carried.insert(carried.end(), samples, samples + data->size() / 2);
  }
  const test::ToneBlocks tone =
      test::CountToneBlocks(carried, 160 * 10, carried.size(), 160, 8000,
                            kToneHz, kToneAmplitude, 0.95);
  EXPECT_TRUE(tone.heard()) << tone.clean << " of " << tone.blocks;
}

INSTANTIATE_TEST_SUITE_P(
    Profiles,
    HostAudioTest,
    testing::Values(kAudioProfile_iLBC20, kAudioProfile_LPCM20_8kHZ),
    [](const testing::TestParamInfo<const char*>& info) {
      return std::string(info.param) == kAudioProfile_iLBC20 ? "ilbc" : "lpcm";
    });

}  // namespace
}  // namespace component
