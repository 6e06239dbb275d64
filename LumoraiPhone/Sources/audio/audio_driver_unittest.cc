/*
 * Runs AudioDriver against the simulated phone_audio Backend, whose manual clock moves one I/O
 * block per Tick(), so that block counts and sample times can be checked exactly. TestDelegate
 * stands at the driver's upper end: it keeps what was recorded and plays samples that tell which
 * render call made them. Played sound ends up in a WAV file that the tests read back. Failures are
 * staged with FailStep() and then judged by the log line, the number of units left and whether
 * sound still flows.
 */
#include "LumoraiPhone/Sources/audio/audio_driver.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "base/test/scoped_log_capture.h"
#include "base/test/scoped_test_dir.h"
#include "components/audio/wav_file.h"
#include "gtest/gtest.h"
#include "platform/phone_audio/backend.h"

namespace phone {
namespace {

using phone_audio::Backend;
using Step = phone_audio::Backend::Step;

// Plays its call count in every sample and remembers what it was given.
class TestDelegate : public AudioDriverDelegate {
 public:
  // What one buffer callback was told: a byte count and a sample time, so a block of 160 mono
  // 16-bit frames has size 320 and moves the next timestamp by 160.
  struct Call {
    long size;
    int64 timestamp;
  };

  // Checks the promise that the buffer arrives zeroed before overwriting it; without that, a
  // delegate that fills only part of a block would play old sound.
  void audioDriverRenderBuffer(AudioDriver*,
                               void* buffer,
                               long size_bytes,
                               int64 timestamp) override {
    int16* samples = static_cast<int16*>(buffer);
    const long frames = size_bytes / 2;
    EXPECT_TRUE(
        std::all_of(samples, samples + frames, [](int16 s) { return s == 0; }));
    // Pushed before the fill, so the first call plays 1s, the second 2s and so on; a sample read
    // back from the WAV file names the call it came from.
    renders.push_back({size_bytes, timestamp});
    std::fill(samples, samples + frames, static_cast<int16>(renders.size()));
  }
  void audioDriverRecordBuffer(AudioDriver*,
                               const void* buffer,
                               long size_bytes,
                               int64 timestamp) override {
    const int16* samples = static_cast<const int16*>(buffer);
    // Samples of successive blocks are joined into one run, while `records` keeps the block
    // borders.
    recorded.insert(recorded.end(), samples, samples + size_bytes / 2);
    records.push_back({size_bytes, timestamp});
  }
  void audioDriverRouteChanged(AudioDriver*) override { ++route_changes; }

  std::vector<Call> renders;
  std::vector<Call> records;
  std::vector<int16> recorded;
  // Counts only the changes the driver passes on, not those the backend makes.
  int route_changes = 0;
};

// The driver is a local of each test and so goes before the fixture's delegate and backend, which
// it uses until its end. The log capture is the first member, so it is there before the backend
// and outlasts it.
class AudioDriverTest : public testing::Test {
 protected:
  // A driver set as the audio component sets it.
  std::unique_ptr<AudioDriver> MakeDriver() {
    // The constructor already sets the session up, so a test that wants a session step to fail
    // must call FailStep() before MakeDriver(). The settings below need only come before start(),
    // which opens the unit.
    auto driver = std::make_unique<AudioDriver>();
    driver->setDelegate(&delegate_);
    driver->setVoiceProcessing(true);
    driver->setSampleRate(8000.0);
    return driver;
  }

  // Compares whole lines, level word included, over everything logged since the fixture was made.
  // An EXPECT_FALSE on it thus speaks for the whole test so far.
  bool Logged(const std::string& line) const {
    const std::vector<std::string> lines = log_.Messages();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }

  std::vector<int16> SpeakerSamples() const {
    component::WavAudio wav;
    std::string error;
    // EXPECT and not ASSERT, as gtest allows the latter only in functions that return void; after
    // a failure the caller's own size check stops the test.
    EXPECT_TRUE(component::ReadWavFile(speaker_path_, &wav, &error)) << error;
    return wav.samples;
  }

  // A fatal failure here keeps gtest from running the test body, which would have no speaker file
  // to read.
  void SetUp() override { ASSERT_TRUE(backend_.SetSpeakerWav(speaker_path_)); }

  base::test::ScopedLogCapture log_;
  base::test::ScopedTestDir dir_;
  // Built from dir_, so it has to be declared after it.
  const std::string speaker_path_ = dir_.path() + "/speaker.wav";
  Backend backend_{Backend::Clock::kManual};
  TestDelegate delegate_;
};

// Follows one driver through its whole life: made, started, three blocks each way, stopped,
// destroyed.
TEST_F(AudioDriverTest, StreamsBothWaysIn160FrameBlocks) {
  std::unique_ptr<AudioDriver> driver = MakeDriver();
  EXPECT_EQ(phone_audio::kAudioSessionCategory_PlayAndRecord,
            backend_.category());
  // 0.02 s at 8000 Hz gives the 160 frames, or 320 bytes, expected of each block below.
  EXPECT_EQ(0.02f, backend_.preferred_io_buffer_duration());
  // Making a driver touches the session only; the unit waits for start().
  EXPECT_EQ(0, backend_.live_units());

  driver->start();
  EXPECT_TRUE(backend_.session_active());
  EXPECT_EQ(1, backend_.running_units());
  for (int i = 0; i < 3; ++i)
    backend_.Tick();
  // ASSERT, since the loop below indexes both vectors up to 2.
  ASSERT_EQ(3u, delegate_.records.size());
  ASSERT_EQ(3u, delegate_.renders.size());
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(320, delegate_.records[i].size);
    EXPECT_EQ(160 * i, delegate_.records[i].timestamp);
    EXPECT_EQ(320, delegate_.renders[i].size);
    EXPECT_EQ(160 * i, delegate_.renders[i].timestamp);
  }
  // The microphone's tone arrived, and what the delegate rendered was played.
  EXPECT_NE(0, *std::max_element(delegate_.recorded.begin(),
                                 delegate_.recorded.end()));
  const std::vector<int16> played = SpeakerSamples();
  // Three blocks of 160 samples: the first sample comes from render call 1 and the last from call
  // 3, so order and completeness are both shown.
  ASSERT_EQ(480u, played.size());
  EXPECT_EQ(1, played[0]);
  EXPECT_EQ(3, played[479]);

  driver->stop();
  EXPECT_FALSE(backend_.session_active());
  EXPECT_EQ(0, backend_.running_units());
  // A stopped driver keeps its unit until the next start or its end.
  EXPECT_EQ(1, backend_.live_units());
  driver.reset();
  EXPECT_EQ(0, backend_.live_units());
  // The session no longer knows the driver.
  backend_.ChangeRoute("Headphones", 2);
}

// A refused sample rate must leave no unit behind, and the driver must stay usable for another
// start().
TEST_F(AudioDriverTest, VoiceProcessingNeeds8kHz) {
  std::unique_ptr<AudioDriver> driver = MakeDriver();
  driver->setSampleRate(16000.0);
  driver->start();
  EXPECT_TRUE(
      Logged("INFO Error: Voice processing supports only 8KHz sample rate!"));
  // start() goes on after the unit could not be opened: it still activates the session, then fails
  // to start a unit that isn't there.
  EXPECT_TRUE(Logged("ERROR Couldn't start unit. Code -50"));
  EXPECT_EQ(0, backend_.live_units());
  EXPECT_TRUE(backend_.session_active());
  // Without voice processing the plain unit is opened at the hardware rate
  // only.
  driver->setVoiceProcessing(false);
  // Not a no-op, because the failed start left the driver unstarted.
  driver->start();
  EXPECT_TRUE(
      Logged("ERROR couldn't set the Remote I/O unit's input client format "
             "(-10868)"));
  EXPECT_EQ(0, backend_.running_units());
}

// Fails one step of opening or starting at a time, for both kinds of unit. The statuses also
// exercise the three log forms: quoted code, decimal up to 199999 either way, and hexadecimal from
// 200000 on.
TEST_F(AudioDriverTest, FailedStepsLogTheirTextAndStatus) {
  const struct {
    bool voice_processing;
    Step step;
    phone_audio::OSStatus status;
    // Each text occurs once in the table; as the log is never emptied between cases, an earlier
    // case could otherwise satisfy a later one.
    const char* line;
  } kCases[] = {
      {true, Step::kUnitNew, base::FourCharCode("fmt?"),
       "ERROR couldn't open the VoiceProcessing I/O unit ('fmt?')"},
      {true, Step::kUnitEnableInput, -10875,
       "ERROR couldn't enable input on the VoiceProcessing I/O unit "
       "(-10875)"},
      {true, Step::kUnitEnableOutput, static_cast<int32>(0x80000001),
       "ERROR couldn't enable output on the VoiceProcessing I/O unit "
       "(0x80000001)"},
      {true, Step::kUnitSetInputFormat, 200000,
       "ERROR couldn't set the VoiceProcessing I/O unit's input client "
       "format (0x30d40)"},
      {true, Step::kUnitInitialize, 199999,
       "ERROR Couldn't initialize the VoiceProcessing I/O unit (199999)"},
      {true, Step::kUnitSetOutputFormat, -199999,
       "ERROR couldn't set the VoiceProcessing I/O unit's output client "
       "format (-199999)"},
      {true, Step::kUnitSetRenderCallback, base::FourCharCode("what"),
       "ERROR Failed to set outputBus render callback on the "
       "VoiceProcessing I/O unit ('what')"},
      {true, Step::kUnitSetInputCallback, -1,
       "ERROR Failed to set input callback on the VoiceProcessing I/O unit "
       "(-1)"},
      {false, Step::kUnitNew, base::FourCharCode("!ini"),
       "ERROR couldn't open the Remote I/O unit ('!ini')"},
      {false, Step::kUnitSetRenderCallback, -2,
       "ERROR Failed to set outputBus render callback on the Remote I/O unit "
       "(-2)"},
      {false, Step::kUnitSetOutputFormat, -3,
       "ERROR couldn't set the Remote I/O unit's output client format (-3)"},
      {false, Step::kUnitInitialize, -4,
       "ERROR Couldn't initialize the Remote I/O unit (-4)"},
      {true, Step::kUnitStart, -5, "ERROR Couldn't start unit. Code -5"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.line);
    std::unique_ptr<AudioDriver> driver = MakeDriver();
    driver->setVoiceProcessing(c.voice_processing);
    backend_.FailStep(c.step, c.status);
    driver->start();
    EXPECT_TRUE(Logged(c.line));
    // A unit that ran in spite of the failure would deliver a recorded block here.
    backend_.Tick();
    EXPECT_TRUE(delegate_.records.empty());
    // Cleared before the next round, so that each case has just its own failure.
    backend_.FailStep(c.step, phone_audio::kNoErr);
    driver.reset();
    // Holds for the last case too, where the unit was opened and only its start failed.
    EXPECT_EQ(0, backend_.live_units());
  }
  // Every driver after the first set its session up all the same.
  EXPECT_FALSE(Logged("ERROR Couldn't initialize audio session ('init')"));
}

// The audio session outlives a driver, so a second driver has to take over its listeners without
// setting the session up as if for the first time.
TEST_F(AudioDriverTest, ALaterDriverGetsTheSessionsEvents) {
  // Made and destroyed at once, to leave a session that has already been initialized.
  MakeDriver().reset();
  std::unique_ptr<AudioDriver> driver = MakeDriver();
  EXPECT_EQ(0.02f, backend_.preferred_io_buffer_duration());
  backend_.ChangeRoute("Headphones", 2);
  // Exactly 1: both drivers had the same delegate, so a second notification would show here.
  EXPECT_EQ(1, delegate_.route_changes);
  driver->start();
  backend_.BeginInterruption();
  EXPECT_EQ(0, backend_.running_units());
  backend_.EndInterruption();
  EXPECT_EQ(1, backend_.running_units());
  // With no driver left an interruption reaches nobody.
  driver.reset();
  backend_.BeginInterruption();
  EXPECT_FALSE(Logged("ERROR Couldn't initialize audio session ('init')"));
}

// Activation is not a condition for running: its failure is logged and start() carries on with the
// unit.
TEST_F(AudioDriverTest, FailedActivationIsLoggedAndTheUnitRuns) {
  backend_.FailStep(Step::kSessionSetActive, -6);
  std::unique_ptr<AudioDriver> driver = MakeDriver();
  driver->start();
  EXPECT_TRUE(Logged("ERROR Couldn't activate audio session. Code: -6"));
  EXPECT_EQ(1, backend_.running_units());
}

// Needs no backend, hence no fixture. Zero has no printable bytes and falls in the decimal range;
// -200000 is just past that range and shows as its two's complement, 0xfffcf2c0. The last two rows
// each have three letters and one unprintable byte, and are far too large for decimal.
TEST(AudioDriverStatusTest, FormatsStatuses) {
  const struct {
    phone_audio::OSStatus status;
    const char* text;
  } kCases[] = {
      {base::FourCharCode("fmt?"), "'fmt?'"},
      {base::FourCharCode("!siz"), "'!siz'"},
      {0, "0"},
      {-50, "-50"},
      {-10868, "-10868"},
      {199999, "199999"},
      {-199999, "-199999"},
      {200000, "0x30d40"},
      {-200000, "0xfffcf2c0"},
      // A zero byte is not printable.
      {static_cast<int32>(0x41424300), "0x41424300"},
      {static_cast<int32>(0x7f414243), "0x7f414243"},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(c.text, FormatStatus(c.status)) << c.status;
}

// Set-up runs step by step in the constructor; once the category fails, neither the buffer
// duration nor the route listener may follow.
TEST_F(AudioDriverTest, SessionSetUpStopsAtTheFirstFailure) {
  // Must come before MakeDriver(), whose constructor runs the step.
  backend_.FailStep(Step::kSessionSetCategory, base::FourCharCode("!cat"));
  std::unique_ptr<AudioDriver> driver = MakeDriver();
  EXPECT_TRUE(Logged("ERROR Couldn't set audio category ('!cat')"));
  EXPECT_EQ(0.0f, backend_.preferred_io_buffer_duration());
  // No route listener was added.
  backend_.ChangeRoute("Headphones", 2);
  EXPECT_EQ(0, delegate_.route_changes);
}

// Muting works on a running unit: the delegate is no longer called in either direction, yet the
// unit goes on playing.
TEST_F(AudioDriverTest, MuteFlags) {
  std::unique_ptr<AudioDriver> driver = MakeDriver();
  driver->start();
  // An unmuted block first, so that the buffer has held sound and the silence afterwards proves
  // something.
  backend_.Tick();
  driver->setMuteInput(true);
  driver->setMuteOuput(true);
  EXPECT_TRUE(driver->muteInput());
  EXPECT_TRUE(driver->muteOuput());
  backend_.Tick();
  EXPECT_EQ(1u, delegate_.records.size());
  EXPECT_EQ(1u, delegate_.renders.size());
  // Silence is played, not what the unit's buffer held from before.
  const std::vector<int16> played = SpeakerSamples();
  // Two blocks of 160, so the muted tick did play a block; sample 159 is the last of the audible
  // one.
  ASSERT_EQ(320u, played.size());
  EXPECT_EQ(1, played[159]);
  EXPECT_EQ(0, played[160]);
  EXPECT_EQ(0, played[319]);
}

// A route change for reason 3 is logged but kept from the delegate, while reasons 2 and 1 are
// passed on, the latter even with no route name at all.
TEST_F(AudioDriverTest, RouteChanges) {
  std::unique_ptr<AudioDriver> driver = MakeDriver();
  const struct {
    std::optional<std::string> route;
    int reason;
    // The running total after the case, not the case's own share: 0, then 1, then 2.
    int route_changes;
    const char* line;
  } kCases[] = {
      {"Headphones", 3, 0, "INFO Reason: Category Change"},
      {"HeadsetInOut", 2, 1, "INFO Reason: 2"},
      {std::nullopt, 1, 2, "INFO Audio route changed to null"},
  };
  for (const auto& c : kCases) {
    backend_.ChangeRoute(c.route, c.reason);
    EXPECT_TRUE(Logged(c.line)) << c.line;
    EXPECT_EQ(c.route_changes, delegate_.route_changes) << c.line;
  }
  EXPECT_TRUE(Logged("INFO Audio route changed to Headphones"));

  // When the new name can't be read, the change isn't reported, and speaker() answers false
  // although the route is the loudspeaker.
  backend_.FailStep(Step::kSessionGetRouteName, -7);
  backend_.ChangeRoute("Speaker", 2);
  EXPECT_TRUE(Logged("ERROR couldn't get new audio route (-7)"));
  EXPECT_EQ(2, delegate_.route_changes);
  EXPECT_FALSE(driver->speaker());
}

// The word is found anywhere in the route's name and in any mix of cases; no route counts as no
// loudspeaker.
TEST_F(AudioDriverTest, SpeakerFollowsTheRouteName) {
  std::unique_ptr<AudioDriver> driver = MakeDriver();
  const struct {
    std::optional<std::string> route;
    bool speaker;
  } kCases[] = {
      {"Speaker", true},        {"SPEAKERAndMicrophone", true},
      {"LineOutsPeAkEr", true}, {"ReceiverAndMicrophone", false},
      {std::nullopt, false},
  };
  for (const auto& c : kCases) {
    backend_.ChangeRoute(c.route, 2);
    EXPECT_EQ(c.speaker, driver->speaker()) << c.route.value_or("none");
  }
  // Starts from the receiver, so that setSpeaker(true) really has something to change. This is the
  // sixth reported change after the table's five, and the two overrides make eight.
  backend_.ChangeRoute("ReceiverAndMicrophone", 2);
  driver->setSpeaker(true);
  EXPECT_TRUE(driver->speaker());
  driver->setSpeaker(false);
  EXPECT_FALSE(driver->speaker());
  // Both overrides changed the route.
  EXPECT_EQ(8, delegate_.route_changes);
  EXPECT_TRUE(driver->hasSpeaker());
  EXPECT_TRUE(driver->hasOutput());
  EXPECT_TRUE(driver->hasInput());
  // Input availability is asked for at the time of the call, so the same driver changes its
  // answer.
  backend_.SetInputAvailable(false);
  EXPECT_FALSE(driver->hasInput());
}

// What decides at an interruption's end is whether the driver is still meant to run, not whether
// it ran when the interruption began.
TEST_F(AudioDriverTest, InterruptionEndRestartsOnlyAStartedDriver) {
  std::unique_ptr<AudioDriver> driver = MakeDriver();
  driver->start();
  backend_.BeginInterruption();
  EXPECT_TRUE(Logged("INFO Session interrupted! --- Begin Interruption ---"));
  EXPECT_EQ(0, backend_.running_units());
  backend_.EndInterruption();
  EXPECT_TRUE(Logged("INFO Session interrupted! --- End Interruption ---"));
  EXPECT_EQ(1, backend_.running_units());
  EXPECT_TRUE(backend_.session_active());

  backend_.BeginInterruption();
  // Stopping while interrupted clears the started state, so the end below must bring back neither
  // unit nor session.
  driver->stop();
  backend_.EndInterruption();
  EXPECT_EQ(0, backend_.running_units());
  EXPECT_FALSE(backend_.session_active());
}

// Sample times show which unit is at work: they go on while it lives and begin at 0 with a new
// one.
TEST_F(AudioDriverTest, OneUnitAtATime) {
  std::unique_ptr<AudioDriver> driver = MakeDriver();
  driver->start();
  backend_.Tick();
  // Ignored, as the driver is started: the second block comes at 160 from the same unit.
  driver->start();
  EXPECT_EQ(1, backend_.live_units());
  backend_.Tick();
  ASSERT_EQ(2u, delegate_.records.size());
  EXPECT_EQ(160, delegate_.records[1].timestamp);

  // A restart replaces the unit the stop kept: its time starts again.
  driver->stop();
  driver->start();
  EXPECT_EQ(1, backend_.live_units());
  EXPECT_EQ(1, backend_.running_units());
  backend_.Tick();
  ASSERT_EQ(3u, delegate_.records.size());
  EXPECT_EQ(0, delegate_.records[2].timestamp);
}

}  // namespace
}  // namespace phone
