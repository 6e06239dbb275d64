/*
 * Runs units against a test audio server that each test starts for itself, and checks recorded
 * sound, stopping, loss of the server and refused calls. In the streaming tests a unit is opened
 * with a callback and a Recorder or Player, started, and followed from the test's thread through
 * that object's track while the callbacks run on the unit's I/O thread. The tests therefore wait
 * on the track for a number of blocks instead of sleeping. The last two tests start no unit and
 * check only result codes.
 */
#include "platform/coreaudio/audio_unit.h"

#include <functional>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/audio_server/test_audio_server.h"
#include "platform/coreaudio/audio_hardware.h"
#include "platform/coreaudio/test_audio_units.h"

namespace coreaudio {
namespace {

// Both devices are played into and recorded from below, whatever their names suggest.
constexpr char kHeadphone[] = "ZARuzidOrizUruzez:0";
constexpr char kMicrophone[] = "ZARuzidOrizUruzez:1";

class AudioUnitTest : public testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so no test goes on without a server.
  void SetUp() override { ASSERT_TRUE(server_.running()) << server_.error(); }

  audio_server::TestAudioServer server_{TONQUAY_MODULE_PATH};
};

TEST_F(AudioUnitTest, PlayedSamplesComeBackAtTheirSampleTimes) {
  for (const char* uid : {kMicrophone, kHeadphone}) {
    SCOPED_TRACE(uid);
    Recorder recorder;
    Player player;
    // The recorder is the callback's context, so it must outlive the unit. Its unit field has to
    // be set before the start, because an input callback needs the unit to fetch its block.
    recorder.unit = OpenTestUnit(uid, false, Record, &recorder);
    player.unit = OpenTestUnit(uid, true, Render, &player);
    ASSERT_TRUE(recorder.unit && player.unit);
    // Recording starts first, so that it is already under way when the first block plays.
    ASSERT_EQ(StartAudioUnit(recorder.unit), kNoErr);
    ASSERT_EQ(StartAudioUnit(player.unit), kNoErr);

    EXPECT_TRUE(WaitForMatchingBlocks(player.track, recorder.track, 512, 8));
    EXPECT_EQ(StopAudioUnit(player.unit), kNoErr);
    EXPECT_EQ(StopAudioUnit(recorder.unit), kNoErr);

    // Checked after both stops, when the tracks no longer grow. A block at 1024 must be followed
    // by one at 1536; a lost or repeated block breaks the step.
    EXPECT_TRUE(StepsBy(player.track, 512));
    EXPECT_TRUE(StepsBy(recorder.track, 512));
    EXPECT_EQ(DisposeAudioUnit(player.unit), kNoErr);
    EXPECT_EQ(DisposeAudioUnit(recorder.unit), kNoErr);
  }
  // The count covers the whole process, so a unit left open by an earlier test in it would show
  // here too.
  EXPECT_EQ(CountAudioUnitsForTesting(), 0u);
}

TEST_F(AudioUnitTest, NoCallbackAfterStopReturnsAndARestartRuns) {
  Recorder recorder;
  Player other;
  recorder.unit = OpenTestUnit(kHeadphone, false, Record, &recorder);
  other.unit = OpenTestUnit(kMicrophone, true, Render, &other);
  ASSERT_TRUE(recorder.unit && other.unit);
  ASSERT_EQ(StartAudioUnit(recorder.unit), kNoErr);
  ASSERT_TRUE(recorder.track.waitUntil(
      [](const std::vector<uint64_t>& t) { return t.size() >= 3; }));
  ASSERT_EQ(StopAudioUnit(recorder.unit), kNoErr);
  // Marked only once the stop has returned, since a callback may still be finishing during the
  // call.
  recorder.track.markStopped();
  // Starts as true so that a call that leaves it untouched fails the check.
  bool running = true;
  EXPECT_EQ(GetIsRunning(recorder.unit, &running), kNoErr);
  EXPECT_FALSE(running);

  // Let blocks flow for a while on another unit.
  ASSERT_EQ(StartAudioUnit(other.unit), kNoErr);
  ASSERT_TRUE(other.track.waitUntil(
      [](const std::vector<uint64_t>& t) { return t.size() >= 10; }));
  // Read before the restart below, whose callbacks also come after the mark.
  EXPECT_EQ(recorder.track.callsAfterStop(), 0);

  // Stopped is not ended: the unit runs again.
  size_t blocks = recorder.track.times().size();
  ASSERT_EQ(StartAudioUnit(recorder.unit), kNoErr);
  // The track still holds the first run's times, so only a count above the earlier one proves that
  // the restart delivered a block.
  EXPECT_TRUE(recorder.track.waitUntil(
      [&](const std::vector<uint64_t>& t) { return t.size() > blocks; }));
  // Both units still run here; disposing stops them before the objects their callbacks use go out
  // of scope.
  DisposeAudioUnit(other.unit);
  DisposeAudioUnit(recorder.unit);
}

TEST_F(AudioUnitTest, ServerGoingAwayEndsTheCallbacks) {
  Recorder recorder;
  recorder.unit = OpenTestUnit(kHeadphone, false, Record, &recorder);
  ASSERT_TRUE(recorder.unit);
  ASSERT_EQ(StartAudioUnit(recorder.unit), kNoErr);
  // Waits for one block so that the server goes away in mid-stream.
  ASSERT_TRUE(recorder.track.waitUntil(
      [](const std::vector<uint64_t>& t) { return !t.empty(); }));
  server_.Stop();
  EXPECT_EQ(StopAudioUnit(recorder.unit), kNoErr);
  EXPECT_EQ(StartAudioUnit(recorder.unit), kErrNotRunning);
  EXPECT_EQ(DisposeAudioUnit(recorder.unit), kNoErr);
}

TEST_F(AudioUnitTest, UnitsThatAreNotOpenAnswerBadInstance) {
  // Disposal takes the handle by value, so this stays non-null and tests a closed unit apart from
  // a null one.
  AudioUnit disposed = nullptr;
  ASSERT_EQ(
      NewAudioUnit(FindAudioComponent(kHALOutputUnitDescription), &disposed),
      kNoErr);
  ASSERT_EQ(DisposeAudioUnit(disposed), kNoErr);
  StreamFormat format = {};
  bool running;
  AudioBufferList list = {1, {{1, 0, nullptr}}};
  const std::function<OSStatus(AudioUnit)> kCalls[] = {
      [](AudioUnit u) { return SetEnableIO(u, kScopeOutput, 0, true); },
      [](AudioUnit u) { return SetCurrentDevice(u, 1); },
      [&](AudioUnit u) { return GetStreamFormat(u, kScopeInput, 0, &format); },
      [&](AudioUnit u) { return SetStreamFormat(u, kScopeInput, 0, format); },
      [](AudioUnit u) { return InitializeAudioUnit(u); },
      [](AudioUnit u) {
        return SetRenderCallback(u, kScopeInput, 0, Render, nullptr);
      },
      [](AudioUnit u) { return StartAudioUnit(u); },
      [](AudioUnit u) { return StopAudioUnit(u); },
      [&](AudioUnit u) { return GetIsRunning(u, &running); },
      [&](AudioUnit u) {
        return RenderAudioUnit(u, nullptr, nullptr, 1, 512, &list);
      },
      [](AudioUnit u) { return DisposeAudioUnit(u); },
  };
  // The cast gives both elements one type, without which the list's type cannot be deduced.
  for (AudioUnit unit : {static_cast<AudioUnit>(nullptr), disposed}) {
    for (const auto& call : kCalls)
      EXPECT_EQ(call(unit), kErrBadInstance);
  }
}

TEST_F(AudioUnitTest, MisuseIsRefused) {
  AudioDeviceID device;
  ASSERT_EQ(GetDeviceForUID(kMicrophone, &device), kNoErr);
  AudioUnit unit = nullptr;
  EXPECT_EQ(FindAudioComponent({1, 2, 3}), nullptr);
  ASSERT_EQ(NewAudioUnit(FindAudioComponent(kHALOutputUnitDescription), &unit),
            kNoErr);
  // No device is set yet, so there is nothing to open.
  EXPECT_EQ(InitializeAudioUnit(unit), kErrUninitialized);
  EXPECT_EQ(SetCurrentDevice(unit, 99), kErrBadDevice);
  ASSERT_EQ(SetCurrentDevice(unit, device), kNoErr);

  StreamFormat format;
  ASSERT_EQ(GetStreamFormat(unit, kScopeOutput, kOutputElement, &format),
            kNoErr);
  EXPECT_EQ(format.formatFlags, kFormatFlagIsFloat | kFormatFlagIsPacked);
  // The format just read is the device's float one, which the client's side does not take.
  EXPECT_EQ(SetStreamFormat(unit, kScopeInput, kOutputElement, format),
            kErrFormatNotSupported);
  EXPECT_EQ(GetStreamFormat(unit, kScopeGlobal, kOutputElement, &format),
            kErrInvalidScope);
  ASSERT_EQ(GetStreamFormat(unit, kScopeInput, kOutputElement, &format),
            kNoErr);
  EXPECT_EQ(format.bitsPerChannel, 16u);
  EXPECT_EQ(SetStreamFormat(unit, kScopeInput, kOutputElement, format), kNoErr);

  ASSERT_EQ(SetEnableIO(unit, kScopeInput, kInputElement, true), kNoErr);
  // Enabling both elements is accepted one call at a time and refused only here; turning element 1
  // off again makes the unit usable.
  EXPECT_EQ(InitializeAudioUnit(unit), kErrInvalidProperty);
  ASSERT_EQ(SetEnableIO(unit, kScopeInput, kInputElement, false), kNoErr);
  ASSERT_EQ(InitializeAudioUnit(unit), kNoErr);
  EXPECT_EQ(SetEnableIO(unit, kScopeInput, kInputElement, true),
            kErrCannotDoInCurrentContext);
  AudioBufferList list = {1, {{1, 0, nullptr}}};
  // Refused because the call comes from the test's thread, not from an input callback.
  EXPECT_EQ(RenderAudioUnit(unit, nullptr, nullptr, 1, 512, &list),
            kErrCannotDoInCurrentContext);
  EXPECT_EQ(DisposeAudioUnit(unit), kNoErr);
}

}  // namespace
}  // namespace coreaudio
