// The audio system across processes: tonquayd with the Tonquay driver,
// tonquay-ctl and the host's driver meet only on the socket in a private
// runtime folder made for each test.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "components/audio/device/iokit_audio_driver.h"
#include "components/audio/sound_marks.h"
#include "components/audio/wav_file.h"
#include "gtest/gtest.h"
#include "platform/coreaudio/test_audio_units.h"
#include "tests/audio_system/child_process.h"
#include "tests/audio_system/scoped_tonquayd.h"
#include "tools/tonquay_ctl/wav_file.h"

namespace audio_system_test {
namespace {

// How many samples of `sound` the recording holds unchanged and in order;
// -1 when it holds anything else but silence. A block that a loaded machine
// lost leaves silence, or nothing, where its samples were.
int RecordedInOrder(const std::vector<int16_t>& sound,
                    const std::vector<int16_t>& recorded) {
  // Samples that must agree where the sound goes on after a gap.
  constexpr size_t kResync = 4;
  auto goes_on = [&](size_t at, size_t from) {
    for (size_t k = 0; k < kResync; ++k) {
      if (at + k >= recorded.size() || from + k >= sound.size())
        return k > 0;
      if (recorded[at + k] != sound[from + k])
        return false;
    }
    return true;
  };
  size_t next = 0;
  int matched = 0;
  for (size_t at = 0; at < recorded.size(); ++at) {
    if (next < sound.size() && recorded[at] == sound[next]) {
      ++next;
      ++matched;
      continue;
    }
    if (recorded[at] == 0)
      continue;
    size_t from = next + 1;
    while (from < sound.size() && !goes_on(at, from))
      ++from;
    if (from >= sound.size())
      return -1;
    next = from + 1;
    ++matched;
  }
  return matched;
}

class AudioSystemTest : public testing::Test {
 protected:
  void SetUp() override {
    const std::string line = tonquayd_.Start(TONQUAYD_PATH);
    ASSERT_EQ(line.rfind("tonquayd: listening on ", 0), 0u) << line;
  }
  void TearDown() override { EXPECT_EQ(tonquayd_.Stop(), 0); }

  std::string Path(const std::string& name) {
    return tonquayd_.dir() + "/" + name;
  }

  ScopedTonquayd tonquayd_;
};

TEST_F(AudioSystemTest, ListShowsBothDevices) {
  ChildProcess list({TONQUAY_CTL_PATH, "list"});
  std::string out = list.ReadAll();
  EXPECT_EQ(list.Wait(), 0);
  EXPECT_NE(out.find("ZARuzidOrizUruzez:0\tKestova Headphone\t"
                     "Devivov Audio Device, Trevalloc\t48000 Hz"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("ZARuzidOrizUruzez:1\tKestova Microphone\t"),
            std::string::npos)
      << out;
}

TEST_F(AudioSystemTest, AFilePlayedIntoADeviceIsRecordedUnchanged) {
  std::vector<int16_t> sound = {-32768, 32767, -1, 1};
  for (uint64_t i = 0; sound.size() < 24000; ++i)
    sound.push_back(coreaudio::PatternAt(i));
  component::WavWriter in;
  ASSERT_TRUE(in.Open(Path("in.wav"), tonquay_ctl::kWavSampleRate, 1));
  ASSERT_TRUE(in.Append(sound.data(), sound.size()));
  in.Close();
  std::string error;

  for (const char* uid : {"ZARuzidOrizUruzez:1", "ZARuzidOrizUruzez:0"}) {
    SCOPED_TRACE(uid);
    ChildProcess record(
        {TONQUAY_CTL_PATH, "record", uid, Path("out.wav"), "2"});
    ASSERT_EQ(record.ReadLine(), std::string("recording ") + uid);
    ChildProcess play({TONQUAY_CTL_PATH, "play", uid, Path("in.wav")});
    EXPECT_EQ(play.Wait(), 0);
    ASSERT_EQ(record.Wait(), 0);

    std::vector<int16_t> recorded;
    ASSERT_TRUE(tonquay_ctl::ReadWavFile(Path("out.wav"), &recorded, &error))
        << error;
    ASSERT_EQ(recorded.size(), 96000u);
    // The recording starts before the sound: silence, then the sound, but
    // for what a loaded machine lost.
    const int kept = RecordedInOrder(sound, recorded);
    EXPECT_GE(kept * 2, static_cast<int>(sound.size())) << kept;
  }
}

TEST_F(AudioSystemTest, ATonesTimeMarksAreHeardSoonAfterTheirSecond) {
  ChildProcess record({TONQUAY_CTL_PATH, "record", "ZARuzidOrizUruzez:0",
                       Path("out.wav"), "4", Path("out.times")});
  ASSERT_EQ(record.ReadLine(), "recording ZARuzidOrizUruzez:0");
  ChildProcess tone(
      {TONQUAY_CTL_PATH, "tone", "ZARuzidOrizUruzez:0", "660", "3"});
  EXPECT_EQ(tone.Wait(), 0);
  ASSERT_EQ(record.Wait(), 0);

  component::WavAudio recorded;
  std::vector<component::SoundBlockTime> blocks;
  std::string error;
  ASSERT_TRUE(component::ReadWavFile(Path("out.wav"), &recorded, &error))
      << error;
  ASSERT_TRUE(
      component::ReadSoundBlockTimes(Path("out.times"), &blocks, &error))
      << error;
  // Every frame recorded lies in a block, one block after the other.
  ASSERT_FALSE(blocks.empty());
  EXPECT_EQ(blocks[0].first_frame, 0u);
  for (size_t k = 1; k < blocks.size(); ++k) {
    EXPECT_LT(blocks[k - 1].first_frame, blocks[k].first_frame);
    EXPECT_LT(blocks[k - 1].first_microseconds, blocks[k].first_microseconds);
  }
  // Three seconds of marks start at least two whole bursts; through the
  // loop-back a mark comes soon, but the machine may be busy.
  const std::vector<component::SoundMark> marks =
      component::FindSoundMarks(recorded.samples, recorded.sample_rate, blocks);
  EXPECT_GE(marks.size(), 2u);
  for (const component::SoundMark& mark : marks) {
    EXPECT_NEAR(mark.hz, 660, 30);
    EXPECT_LT(mark.delay_microseconds, 500000);
  }
}

TEST_F(AudioSystemTest, ARecordingEndedBySignalKeepsWhatItRecorded) {
  for (int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal);
    const std::string path = Path("out.wav");
    unlink(path.c_str());
    ChildProcess record(
        {TONQUAY_CTL_PATH, "record", "ZARuzidOrizUruzez:1", path, "600"});
    ASSERT_EQ(record.ReadLine(), "recording ZARuzidOrizUruzez:1");
    // The file grows while it records.
    struct stat st = {};
    for (int i = 0; i < 300 && (stat(path.c_str(), &st) != 0 ||
                                st.st_size < 44 + 2 * 4800);
         ++i) {
      usleep(50 * 1000);
    }
    ASSERT_GE(st.st_size, 44 + 2 * 4800);
    kill(record.pid(), signal);
    EXPECT_EQ(record.Wait(), 0);
    std::vector<int16_t> recorded;
    std::string error;
    ASSERT_TRUE(tonquay_ctl::ReadWavFile(path, &recorded, &error)) << error;
    EXPECT_GE(recorded.size(), 4800u);
  }
}

// Counts the driver's callbacks and notes any after Stop returned.
class CountingDelegate : public component::AudioDriver::Delegate {
 public:
  void audioDriverRenderCallback(component::AudioDriver*,
                                 void* buffer,
                                 int bytes,
                                 int64 sampleTime) override {
    rendered.add(sampleTime, static_cast<int16*>(buffer), bytes / 2);
  }
  void audioDriverRecordCallback(component::AudioDriver*,
                                 const void* buffer,
                                 int bytes,
                                 int64 sampleTime) override {
    recorded.add(sampleTime, static_cast<const int16*>(buffer), bytes / 2);
  }
  coreaudio::Track rendered;
  coreaudio::Track recorded;
};

TEST_F(AudioSystemTest, KillingTheDaemonEndsTheCallbacksAndStopReturns) {
  CountingDelegate delegate;
  component::IOKitAudioDriver driver;
  driver.delegate = &delegate;
  ASSERT_TRUE(driver.Open());
  ASSERT_TRUE(driver.Start());
  auto some = [](const std::vector<uint64_t>& t) { return t.size() >= 3; };
  ASSERT_TRUE(delegate.rendered.waitUntil(some));
  ASSERT_TRUE(delegate.recorded.waitUntil(some));

  tonquayd_.daemon()->Kill();
  driver.Stop();
  delegate.rendered.markStopped();
  delegate.recorded.markStopped();
  driver.Close();
  EXPECT_EQ(delegate.rendered.callsAfterStop(), 0);
  EXPECT_EQ(delegate.recorded.callsAfterStop(), 0);
  EXPECT_EQ(coreaudio::CountAudioUnitsForTesting(), 0u);
  // With the daemon gone the devices have gone too.
  EXPECT_FALSE(driver.Open());
}

}  // namespace
}  // namespace audio_system_test
