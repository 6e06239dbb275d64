/*
 * Drives the audio driver against a test audio server and checks what reaches its delegate, the
 * log and the count of open units. The fixture starts the server, sends the log to a file and
 * attaches a TestDelegate, which fills rendered buffers with a known pattern and notes every block
 * in a Track. Some tests also open units on the far side of the two devices and compare their
 * tracks with the delegate's; others inject faults and read the outcome from the log. Callbacks
 * arrive on other threads, so tests wait on a track before judging it.
 */
#include "components/audio/device/iokit_audio_driver.h"

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/logging.h"
#include "base/test/scoped_test_dir.h"
#include "gtest/gtest.h"
#include "platform/audio_server/test_audio_server.h"
#include "platform/cf/clock.h"
#include "platform/cf/run_loop.h"
#include "platform/coreaudio/fault_injection.h"
#include "platform/coreaudio/test_audio_units.h"

namespace component {
namespace {

using coreaudio::FaultStep;
using coreaudio::Track;

constexpr coreaudio::OSStatus kFault = -50;
// The status, as the log prints it, that the driver gets for starting, stopping or closing units
// it never opened.
constexpr char kBadInstance[] = "-2147450879";

// Sends the log to a file of its own while it exists.
class LogFile {
 public:
  LogFile() : path_(dir_.path() + "/test.log") {
    logging::BaseInitLoggingImpl_built_with_NDEBUG(
        path_.c_str(), logging::LOG_ONLY_TO_FILE, logging::LOCK_WITH_LOCK_IMPL,
        logging::DELETE_OLD_LOG_FILE);
  }
  // Turns logging off before the members go, so that nothing is written to the file once dir_ is
  // gone.
  ~LogFile() {
    logging::BaseInitLoggingImpl_built_with_NDEBUG(
        nullptr, logging::LOG_NONE, logging::LOCK_WITH_LOCK_IMPL,
        logging::APPEND_TO_OLD_LOG_FILE);
  }

  // How many lines end with `message`.
  int count(const std::string& message) const {
    std::ifstream in(path_);
    int found = 0;
    for (std::string line; std::getline(in, line);) {
      // The "] " must come right before the message, so a message that is only the tail of a
      // longer one doesn't count. The size test keeps the subtraction from wrapping: a
      // 10-character message needs a line of at least 12.
      if (line.size() >= message.size() + 2 &&
          line.compare(line.size() - message.size() - 2, std::string::npos,
                       "] " + message) == 0)
        ++found;
    }
    return found;
  }
  bool has(const std::string& message) const { return count(message) > 0; }

 private:
  base::test::ScopedTestDir dir_;
  std::string path_;
};

class TestDelegate : public AudioDriver::Delegate {
 public:
  void audioDriverRenderCallback(AudioDriver*,
                                 void* buffer,
                                 int bytes,
                                 int64 sampleTime) override {
    auto* samples = static_cast<int16*>(buffer);
    // The pattern depends on sample time alone, so a block found at the microphone can be matched
    // with the one rendered here. With plays false the buffer stays as the driver handed it over.
    if (plays) {
      for (int i = 0; i < bytes / 2; ++i)
        samples[i] = coreaudio::PatternAt(sampleTime + i);
    }
    rendered.add(sampleTime, samples, bytes / 2);
  }
  void audioDriverRecordCallback(AudioDriver*,
                                 const void* buffer,
                                 int bytes,
                                 int64 sampleTime) override {
    recorded.add(sampleTime, static_cast<const int16*>(buffer), bytes / 2);
  }

  bool plays = true;
  Track rendered;
  Track recorded;
};

class IOKitAudioDriverTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.running()) << server_.error();
    driver_.delegate = &delegate_;
  }
  // A fault that was set but not hit must not carry over into the next test.
  void TearDown() override { coreaudio::ClearFaultsForTesting(); }

  // Members are destroyed from the last up: the driver closes its units first, while the delegate
  // they call, the server and the log still exist.
  LogFile log_;
  audio_server::TestAudioServer server_{TONQUAY_MODULE_PATH};
  TestDelegate delegate_;
  IOKitAudioDriver driver_;
};

TEST(IOKitAudioDriverNoServerTest, OpenFindsNoDeviceAndStartFails) {
  LogFile log;
  audio_server::TestAudioServer none("");
  IOKitAudioDriver driver;
  EXPECT_FALSE(driver.Open());
  EXPECT_TRUE(
      log.has("Error: Couldn't find device with UID: "
              "ZARuzidOrizUruzez:1"));
  // Open looks up the microphone first and gives up there, so the headphone's UID is never logged.
  EXPECT_FALSE(
      log.has("Error: Couldn't find device with UID: "
              "ZARuzidOrizUruzez:0"));

  EXPECT_FALSE(driver.Start());
  driver.Stop();
  driver.Close();
  EXPECT_EQ(log.count("Check failed: input_unit_. No input unit"), 2);
  EXPECT_EQ(log.count("Check failed: output_unit_. No output unit"), 2);
  EXPECT_TRUE(log.has(std::string("Error: Couldn't start units. Code ") +
                      kBadInstance));
  EXPECT_TRUE(log.has(std::string("Error: Couldn't stop input unit. Code ") +
                      kBadInstance));
  EXPECT_TRUE(log.has(std::string("Error: Couldn't stop output unit. Code ") +
                      kBadInstance));
  EXPECT_EQ(
      log.count(std::string("CloseComponent() failed. Code ") + kBadInstance),
      2);
  EXPECT_EQ(IOKitAudioDriver::DefaultInputAudioDeviceID(), 0u);
  EXPECT_TRUE(log.has("Error: Couldn't find default input device"));
}

TEST_F(IOKitAudioDriverTest, PlaysIntoTheMicrophoneAndRecordsTheHeadphone) {
  coreaudio::Recorder microphone;
  coreaudio::Player headphone;
  // The test takes the applications' side, so directions are reversed: it records from the device
  // the driver plays into, and plays into the one the driver records from.
  microphone.unit = coreaudio::OpenTestUnit(output_device_name, false,
                                            coreaudio::Record, &microphone);
  headphone.unit = coreaudio::OpenTestUnit(input_device_name, true,
                                           coreaudio::Render, &headphone);
  ASSERT_TRUE(microphone.unit && headphone.unit);
  ASSERT_TRUE(driver_.Open());
  EXPECT_TRUE(log_.has("Output device successfully opened"));
  EXPECT_TRUE(log_.has("Input device successfully opened"));
  ASSERT_EQ(coreaudio::StartAudioUnit(microphone.unit), coreaudio::kNoErr);
  ASSERT_EQ(coreaudio::StartAudioUnit(headphone.unit), coreaudio::kNoErr);
  ASSERT_TRUE(driver_.Start());

  auto blocks = [](size_t count) {
    return
        [count](const std::vector<uint64_t>& t) { return t.size() >= count; };
  };
  EXPECT_TRUE(coreaudio::WaitForMatchingBlocks(delegate_.rendered,
                                               microphone.track, 512, 8));
  EXPECT_TRUE(coreaudio::WaitForMatchingBlocks(headphone.track,
                                               delegate_.recorded, 512, 8));
  driver_.Stop();
  delegate_.rendered.markStopped();
  delegate_.recorded.markStopped();

  // Sample times of neighbouring blocks must lie 512 apart, so no block was skipped or repeated
  // while the driver ran.
  EXPECT_TRUE(coreaudio::StepsBy(delegate_.rendered, 512));
  EXPECT_TRUE(coreaudio::StepsBy(delegate_.recorded, 512));

  // Blocks go on flowing elsewhere; the driver's callbacks have ended.
  size_t more = microphone.track.times().size() + 5;
  // Five more blocks at the microphone give a late driver callback time to show itself before the
  // counts are read.
  ASSERT_TRUE(microphone.track.waitUntil(blocks(more)));
  EXPECT_EQ(delegate_.rendered.callsAfterStop(), 0);
  EXPECT_EQ(delegate_.recorded.callsAfterStop(), 0);
  driver_.Close();
  coreaudio::DisposeAudioUnit(microphone.unit);
  coreaudio::DisposeAudioUnit(headphone.unit);
  EXPECT_EQ(coreaudio::CountAudioUnitsForTesting(), 0u);
}

TEST_F(IOKitAudioDriverTest, UnitsComeBackWhenTheAudioSystemReturns) {
  // The watch timer runs on this loop, so a clock set by hand makes it due without waiting out its
  // interval.
  cf::ManualClock clock;
  cf::RunLoop* loop = cf::RunLoop::Current();
  loop->SetClock(&clock);
  // Runs the watch until `message` is logged; the units learn of the
  // server's end on their own threads, so real time may be needed.
  auto watchUntil = [&](const std::string& message) {
    // Up to 200 rounds with 50 ms pauses, about 10 s of real time; each round moves the clock by
    // one interval, enough for one tick.
    for (int i = 0; i < 200 && !log_.has(message); ++i) {
      clock.Advance(cf::Seconds(IOKitAudioDriver::kWatchIntervalSeconds));
      loop->RunInMode(cf::kDefaultMode, 0, false);
      if (!log_.has(message))
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return log_.has(message);
  };
  auto more = [](size_t count) {
    return [count](const std::vector<uint64_t>& t) { return t.size() > count; };
  };
  ASSERT_TRUE(driver_.Open());
  ASSERT_TRUE(driver_.Start());
  ASSERT_TRUE(delegate_.recorded.waitUntil(more(2)));

  server_.Stop();
  EXPECT_TRUE(watchUntil(
      "The audio system went away; the host's sound stops until it is back"));
  // Nothing comes back while the server is away.
  clock.Advance(cf::Seconds(IOKitAudioDriver::kWatchIntervalSeconds));
  loop->RunInMode(cf::kDefaultMode, 0, false);
  EXPECT_FALSE(log_.has("The audio system is back; the host's sound goes on"));

  server_.Start();
  ASSERT_TRUE(server_.running()) << server_.error();
  ASSERT_TRUE(watchUntil("The audio system is back; the host's sound goes on"));
  // Counted after the return, so that the waits below are met only by blocks from the reopened
  // units; more(rendered + 2) needs at least three of them.
  const size_t rendered = delegate_.rendered.times().size();
  const size_t recorded = delegate_.recorded.times().size();
  EXPECT_TRUE(delegate_.rendered.waitUntil(more(rendered + 2)));
  EXPECT_TRUE(delegate_.recorded.waitUntil(more(recorded + 2)));
  driver_.Stop();
  driver_.Close();
  // The loop outlives the local clock and must drop its pointer to it.
  loop->SetClock(nullptr);
  EXPECT_EQ(coreaudio::CountAudioUnitsForTesting(), 0u);
}

TEST_F(IOKitAudioDriverTest, DestroyingARunningDriverClosesItsUnits) {
  TestDelegate delegate;
  {
    IOKitAudioDriver driver;
    driver.delegate = &delegate;
    ASSERT_TRUE(driver.Open());
    ASSERT_TRUE(driver.Start());
    ASSERT_TRUE(delegate.rendered.waitUntil(
        [](const std::vector<uint64_t>& t) { return t.size() >= 2; }));
  }
  delegate.rendered.markStopped();
  delegate.recorded.markStopped();
  EXPECT_EQ(coreaudio::CountAudioUnitsForTesting(), 0u);
  // Blocks go on for other clients; none reaches the destroyed driver.
  coreaudio::Recorder microphone;
  microphone.unit = coreaudio::OpenTestUnit(output_device_name, false,
                                            coreaudio::Record, &microphone);
  ASSERT_TRUE(microphone.unit);
  ASSERT_EQ(coreaudio::StartAudioUnit(microphone.unit), coreaudio::kNoErr);
  // Three delivered blocks show that the server is still cycling, so a callback left registered
  // would have had its chance.
  ASSERT_TRUE(microphone.track.waitUntil(
      [](const std::vector<uint64_t>& t) { return t.size() >= 3; }));
  coreaudio::DisposeAudioUnit(microphone.unit);
  EXPECT_EQ(delegate.rendered.callsAfterStop(), 0);
  EXPECT_EQ(delegate.recorded.callsAfterStop(), 0);
}

TEST_F(IOKitAudioDriverTest, EveryFailedOpenStepIsLoggedAndLeavesNoUnit) {
  // skip is how many calls of the step succeed before one fails. Open makes four bus settings, the
  // output unit's two and then the input unit's two, hence 0 to 3.
  const struct {
    FaultStep step;
    int skip;
    const char* line;
  } kCases[] = {
      {FaultStep::kDeviceQuery, 0,
       "Error: AudioObjectGetPropertyData() failed. Code: -50"},
      {FaultStep::kFindComponent, 0, "Error: Component not found"},
      {FaultStep::kNewUnit, 0,
       "Error: Couldn't create component instance. Code: -50"},
      {FaultStep::kSetEnableIO, 0,
       "Error: Couldn't enable unit's output bus. Code: -50"},
      {FaultStep::kSetEnableIO, 1,
       "Error: Couldn't disable unit's input bus. Code: -50"},
      {FaultStep::kSetEnableIO, 2,
       "Error: Couldn't enable unit's input bus. Code: -50"},
      {FaultStep::kSetEnableIO, 3,
       "Error: Couldn't disable unit's output bus. Code: -50"},
      {FaultStep::kSetCurrentDevice, 0,
       "Error: Couldn't associate device with audio unit. Code: -50"},
      {FaultStep::kGetStreamFormat, 0,
       "Error: Couln't read stream format. Code: -50"},
      {FaultStep::kSetStreamFormat, 0,
       "Error: Couln't write stream format. Code: -50"},
      {FaultStep::kInitialize, 0,
       "Error: AudioUnitInitialize() failed. Code: -50"},
      {FaultStep::kSetRenderCallback, 0,
       "Error: Couldn't set output unit's callback. Code: -50"},
      {FaultStep::kSetInputCallback, 0,
       "Error: Couldn't set input unit's callback. Code: -50"},
  };
  // One driver takes all cases in turn, so each also shows that the failure before it left Open
  // usable. In the cases with skip 2 and 3 and in the last one, the output unit is already open
  // when the fault strikes and must be gone too.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.line);
    coreaudio::SetFaultForTesting(c.step, kFault, c.skip);
    EXPECT_FALSE(driver_.Open());
    EXPECT_EQ(log_.count(c.line), 1);
    driver_.Close();
    EXPECT_EQ(coreaudio::CountAudioUnitsForTesting(), 0u);
  }
}

TEST_F(IOKitAudioDriverTest, FailedStartStopAndRenderAreLogged) {
  coreaudio::Player headphone;
  headphone.unit = coreaudio::OpenTestUnit(input_device_name, true,
                                           coreaudio::Render, &headphone);
  ASSERT_TRUE(headphone.unit);
  ASSERT_EQ(coreaudio::StartAudioUnit(headphone.unit), coreaudio::kNoErr);
  ASSERT_TRUE(driver_.Open());

  // The input unit starts first, so skipping one call makes the output unit's start fail while the
  // input unit runs.
  coreaudio::SetFaultForTesting(FaultStep::kStart, kFault, /*skip=*/1);
  EXPECT_FALSE(driver_.Start());
  EXPECT_TRUE(log_.has("Error: Couldn't start units. Code -50"));
  // The input unit is stopped first as well: this fault hits its stop, and the one below, skipping
  // a call, hits the output unit's.
  coreaudio::SetFaultForTesting(FaultStep::kStop, kFault);
  driver_.Stop();
  coreaudio::SetFaultForTesting(FaultStep::kStop, kFault, /*skip=*/1);
  driver_.Stop();
  EXPECT_TRUE(log_.has("Error: Couldn't stop input unit. Code -50"));
  EXPECT_TRUE(log_.has("Error: Couldn't stop output unit. Code -50"));

  // The input unit recorded while the output unit would not start; the
  // failed render comes first after the restart, a delivered block next.
  size_t recorded = delegate_.recorded.times().size();
  coreaudio::SetFaultForTesting(FaultStep::kRender, kFault);
  ASSERT_TRUE(driver_.Start());
  ASSERT_TRUE(delegate_.recorded.waitUntil(
      [&](const std::vector<uint64_t>& t) { return t.size() > recorded; }));
  driver_.Stop();
  EXPECT_EQ(log_.count("Error: AudioUnitRender() failed. Code -50"), 1);
  driver_.Close();
  coreaudio::DisposeAudioUnit(headphone.unit);
}

// The first pair is running when Open is called again; 2 units left, not 4, means that it was
// closed.
TEST_F(IOKitAudioDriverTest, SecondOpenClosesTheFirstUnits) {
  ASSERT_TRUE(driver_.Open());
  ASSERT_TRUE(driver_.Start());
  ASSERT_TRUE(driver_.Open());
  EXPECT_EQ(coreaudio::CountAudioUnitsForTesting(), 2u);
  driver_.Close();
  EXPECT_EQ(coreaudio::CountAudioUnitsForTesting(), 0u);
}

TEST_F(IOKitAudioDriverTest, RenderHandsOnAZeroedBufferAndWholeSampleTime) {
  // The delegate leaves the buffer alone, so the zeros found at the end can only come from
  // OnRender, which has to clear the 0x5555 filling.
  delegate_.plays = false;
  int16 samples[4] = {0x5555, 0x5555, 0x5555, 0x5555};
  coreaudio::AudioBufferList list = {1, {{1, sizeof(samples), samples}}};
  // Sample times are fractional; the delegate gets 12345, cut off rather than rounded to 12346.
  coreaudio::AudioTimeStamp timeStamp = {12345.75};
  EXPECT_EQ(
      IOKitAudioDriver::OnRender(&driver_, nullptr, &timeStamp, 0, 4, &list),
      coreaudio::kNoErr);
  EXPECT_EQ(delegate_.rendered.times(), std::vector<uint64_t>{12345});
  for (int16 sample : samples)
    EXPECT_EQ(sample, 0);
}

}  // namespace
}  // namespace component
