// The phone's sound and the desktop's, end to end in real time: the phone's
// audio component on its clocked audio hardware, connected over 127.0.0.1
// to the host's audio component on tonquayd's two devices, with tonquay-ctl
// recording the virtual microphone and playing into the virtual headphone.
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "LumoraiPhone/Sources/audio/lumora_audio_component.h"
#include "base/test/scoped_test_dir.h"
#include "components/audio/device/iokit_audio_driver.h"
#include "components/audio/host/audio_component.h"
#include "components/audio/tone_test_util.h"
#include "components/audio/wav_file.h"
#include "platform/phone_audio/backend.h"
#include "platform/runtime_dir/runtime_dir.h"
#include "tests/audio_system/child_process.h"
#include "tests/audio_system/scoped_tonquayd.h"
#include "tests/phone_host/phone_host_link.h"
#include "transport/transport_constants.h"

namespace {

using audio_system_test::ChildProcess;

constexpr double kMicrophoneHz = 1000;
constexpr double kMicrophoneLevel = 0.25;
constexpr double kHeadphoneHz = 500;
constexpr double kHeadphoneAmplitude = 8000;

// The first sample with sound; the size when there is none.
size_t FirstSound(const std::vector<int16>& samples) {
  size_t i = 0;
  while (i < samples.size() && samples[i] == 0)
    ++i;
  return i;
}

class PhoneAudioTest : public testing::Test {
 protected:
  void SetUp() override {
    const std::string line = tonquayd_.Start(TONQUAYD_PATH);
    ASSERT_EQ(0u, line.rfind("tonquayd: listening on ", 0)) << line;

    backend_.SetMicrophoneTone(kMicrophoneHz, kMicrophoneLevel);
    ASSERT_TRUE(backend_.SetSpeakerWav(Path("phone-speaker.wav")));
    host_driver_.delegate = &host_audio_;
    ASSERT_TRUE(link_.Connect());
    // As the host application does once the phone is accepted.
    ASSERT_TRUE(host_driver_.Open());
    ASSERT_TRUE(host_driver_.Start());
    ASSERT_TRUE(link_.RunUntil([&] { return backend_.running_units() == 1; }));
  }

  void TearDown() override {
    host_driver_.Stop();
    host_driver_.Close();
    link_.phone()->disconnect();
    link_.RunUntil([&] { return backend_.running_units() == 0; });
    EXPECT_EQ(0, tonquayd_.Stop());
  }

  std::string Path(const std::string& name) const {
    return tonquayd_.dir() + "/" + name;
  }

  // Runs both ends until |child| (started just before) has ended; its exit
  // status.
  int RunWhile(ChildProcess* child, double seconds) {
    const auto until = std::chrono::steady_clock::now() +
                       std::chrono::duration<double>(seconds);
    link_.RunUntil([&] { return std::chrono::steady_clock::now() > until; });
    return child->Wait();
  }

  audio_system_test::ScopedTonquayd tonquayd_;
  phone_audio::Backend backend_{phone_audio::Backend::Clock::kRealTime};
  phone_host_test::PhoneHostLink link_;
  component::AudioComponent host_audio_{link_.host(),
                                        transport::kAudioComponentID};
  component::IOKitAudioDriver host_driver_;
  phone::LumoraAudioComponent phone_audio_{link_.phone(),
                                           transport::kAudioComponentID};
};

TEST_F(PhoneAudioTest, SoundCrossesBothWays) {
  // Half a second of a 48 kHz tone for the headphone.
  {
    component::WavWriter writer;
    ASSERT_TRUE(writer.Open(Path("desktop.wav"), 48000, 1));
    std::vector<int16> tone(24000);
    for (size_t i = 0; i < tone.size(); ++i) {
      tone[i] = component::test::ToneSample(kHeadphoneAmplitude, kHeadphoneHz,
                                            48000, static_cast<int64>(i));
    }
    ASSERT_TRUE(writer.Append(tone.data(), tone.size()));
  }
  ChildProcess record({TONQUAY_CTL_PATH, "record",
                       component::output_device_name, Path("microphone.wav"),
                       "1"});
  ChildProcess play({TONQUAY_CTL_PATH, "play", component::input_device_name,
                     Path("desktop.wav")});
  EXPECT_EQ(0, RunWhile(&record, 1.2));
  EXPECT_EQ(0, RunWhile(&play, 0.1));

  // The phone's microphone tone comes out of the virtual microphone at
  // 48 kHz, once playback has locked on and the resampler settled.
  component::WavAudio microphone;
  std::string error;
  ASSERT_TRUE(
      component::ReadWavFile(Path("microphone.wav"), &microphone, &error))
      << error;
  EXPECT_EQ(48000u, microphone.sample_rate);
  const size_t heard = FirstSound(microphone.samples) + 960;
  ASSERT_GE(microphone.samples.size(), heard + 9600);
  const component::test::ToneBlocks mic = component::test::CountToneBlocks(
      microphone.samples, heard, microphone.samples.size(), 960, 48000,
      kMicrophoneHz, kMicrophoneLevel * 32767, 0.9);
  EXPECT_TRUE(mic.heard()) << mic.clean << " of " << mic.blocks;

  // The desktop's tone reaches the phone's loudspeaker at 8 kHz.
  component::WavAudio speaker;
  ASSERT_TRUE(
      component::ReadWavFile(Path("phone-speaker.wav"), &speaker, &error))
      << error;
  const size_t played = FirstSound(speaker.samples) + 160;
  ASSERT_GE(speaker.samples.size(), played + 1600);
  const component::test::ToneBlocks headphone =
      component::test::CountToneBlocks(speaker.samples, played, played + 3200,
                                       800, 8000, kHeadphoneHz,
                                       kHeadphoneAmplitude, 0.9);
  EXPECT_TRUE(headphone.heard())
      << headphone.clean << " of " << headphone.blocks;

  // Disconnected, the phone's audio unit stops.
  link_.phone()->disconnect();
  ASSERT_TRUE(link_.RunUntil([&] { return !link_.host()->IsConnected(); }));
  EXPECT_EQ(0, backend_.running_units());
}

}  // namespace
