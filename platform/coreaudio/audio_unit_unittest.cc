#include "platform/coreaudio/audio_unit.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/audio_server/test_audio_server.h"
#include "platform/coreaudio/audio_hardware.h"

namespace coreaudio {
namespace {

constexpr char kHeadphone[] = "ZARuzidOrizUruzez:0";
constexpr char kMicrophone[] = "ZARuzidOrizUruzez:1";

int16_t PatternAt(uint64_t sampleTime) {
  return static_cast<int16_t>(static_cast<uint16_t>(sampleTime * 7919 + 1));
}

// What one unit's callback saw: sample times and samples, under a lock the
// test waits on.
class Track {
 public:
  void add(uint64_t sampleTime, const int16_t* samples, uint32_t count) {
    std::lock_guard<std::mutex> hold(lock_);
    times_.push_back(sampleTime);
    for (uint32_t i = 0; i < count; ++i)
      samples_[sampleTime + i] = samples[i];
    if (stopped_)
      ++callsAfterStop_;
    changed_.notify_all();
  }
  // Waits (a few seconds at most) until `done` holds.
  bool waitUntil(
      const std::function<bool(const std::vector<uint64_t>&)>& done) {
    std::unique_lock<std::mutex> hold(lock_);
    return changed_.wait_for(hold, std::chrono::seconds(5),
                             [&] { return done(times_); });
  }
  void markStopped() {
    std::lock_guard<std::mutex> hold(lock_);
    stopped_ = true;
  }
  std::vector<uint64_t> times() {
    std::lock_guard<std::mutex> hold(lock_);
    return times_;
  }
  std::map<uint64_t, int16_t> samples() {
    std::lock_guard<std::mutex> hold(lock_);
    return samples_;
  }
  int callsAfterStop() {
    std::lock_guard<std::mutex> hold(lock_);
    return callsAfterStop_;
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<uint64_t> times_;
  std::map<uint64_t, int16_t> samples_;
  bool stopped_ = false;
  int callsAfterStop_ = 0;
};

struct Player {
  AudioUnit unit = nullptr;
  uint32_t patternBlocks = 8;  // then silence
  Track track;
};

OSStatus Render(void* context,
                AudioUnitRenderActionFlags*,
                const AudioTimeStamp* timeStamp,
                uint32_t,
                uint32_t frameCount,
                AudioBufferList* data) {
  auto* player = static_cast<Player*>(context);
  auto sampleTime = static_cast<uint64_t>(timeStamp->sampleTime);
  auto* samples = static_cast<int16_t*>(data->buffers[0].data);
  if (player->track.times().size() < player->patternBlocks) {
    for (uint32_t i = 0; i < frameCount; ++i)
      samples[i] = PatternAt(sampleTime + i);
  }
  player->track.add(sampleTime, samples, frameCount);
  return kNoErr;
}

struct Recorder {
  AudioUnit unit = nullptr;
  Track track;
};

OSStatus Record(void* context,
                AudioUnitRenderActionFlags* flags,
                const AudioTimeStamp* timeStamp,
                uint32_t bus,
                uint32_t frameCount,
                AudioBufferList*) {
  auto* recorder = static_cast<Recorder*>(context);
  AudioBufferList list = {1, {{1, 0, nullptr}}};
  OSStatus result =
      RenderAudioUnit(recorder->unit, flags, timeStamp, bus, frameCount, &list);
  if (result == kNoErr) {
    recorder->track.add(static_cast<uint64_t>(timeStamp->sampleTime),
                        static_cast<const int16_t*>(list.buffers[0].data),
                        frameCount);
  }
  return result;
}

// An initialised unit on `uid` that plays (or records) through `callback`.
AudioUnit OpenUnit(const std::string& uid,
                   bool plays,
                   AURenderCallback callback,
                   void* context) {
  AudioDeviceID device = 0;
  AudioUnit unit = nullptr;
  if (GetDeviceForUID(uid, &device) != kNoErr || device == 0 ||
      NewAudioUnit(FindAudioComponent(kHALOutputUnitDescription), &unit) !=
          kNoErr)
    return nullptr;
  bool ok =
      plays ? SetRenderCallback(unit, kScopeInput, kOutputElement, callback,
                                context) == kNoErr
            : SetEnableIO(unit, kScopeInput, kInputElement, true) == kNoErr &&
                  SetEnableIO(unit, kScopeOutput, kOutputElement, false) ==
                      kNoErr &&
                  SetInputCallback(unit, kScopeGlobal, 0, callback, context) ==
                      kNoErr;
  if (!ok || SetCurrentDevice(unit, device) != kNoErr ||
      InitializeAudioUnit(unit) != kNoErr) {
    DisposeAudioUnit(unit);
    return nullptr;
  }
  return unit;
}

class AudioUnitTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server_.running()) << server_.error(); }

  audio_server::TestAudioServer server_{TONQUAY_MODULE_PATH};
};

TEST_F(AudioUnitTest, PlayedSamplesComeBackAtTheirSampleTimes) {
  for (const char* uid : {kMicrophone, kHeadphone}) {
    SCOPED_TRACE(uid);
    Recorder recorder;
    Player player;
    recorder.unit = OpenUnit(uid, false, Record, &recorder);
    player.unit = OpenUnit(uid, true, Render, &player);
    ASSERT_TRUE(recorder.unit && player.unit);
    ASSERT_EQ(StartAudioUnit(recorder.unit), kNoErr);
    ASSERT_EQ(StartAudioUnit(player.unit), kNoErr);

    ASSERT_TRUE(player.track.waitUntil([&](const std::vector<uint64_t>& t) {
      return t.size() >= player.patternBlocks;
    }));
    uint64_t end = player.track.times()[player.patternBlocks - 1] + 512;
    ASSERT_TRUE(recorder.track.waitUntil([&](const std::vector<uint64_t>& t) {
      return !t.empty() && t.back() >= end;
    }));
    EXPECT_EQ(StopAudioUnit(player.unit), kNoErr);
    EXPECT_EQ(StopAudioUnit(recorder.unit), kNoErr);

    std::map<uint64_t, int16_t> played = player.track.samples();
    std::map<uint64_t, int16_t> recorded = recorder.track.samples();
    int compared = 0;
    for (const auto& [time, sample] : played) {
      if (time >= end)
        break;
      auto it = recorded.find(time);
      ASSERT_NE(it, recorded.end()) << time;
      ASSERT_EQ(it->second, sample) << time;
      ++compared;
    }
    EXPECT_EQ(compared, 512 * 8);
    for (Track* track : {&player.track, &recorder.track}) {
      std::vector<uint64_t> times = track->times();
      for (size_t i = 1; i < times.size(); ++i)
        ASSERT_EQ(times[i], times[i - 1] + 512);
    }
    EXPECT_EQ(DisposeAudioUnit(player.unit), kNoErr);
    EXPECT_EQ(DisposeAudioUnit(recorder.unit), kNoErr);
  }
  EXPECT_EQ(CountAudioUnitsForTesting(), 0u);
}

TEST_F(AudioUnitTest, NoCallbackAfterStopReturns) {
  Recorder recorder;
  Player other;
  recorder.unit = OpenUnit(kHeadphone, false, Record, &recorder);
  other.unit = OpenUnit(kMicrophone, true, Render, &other);
  ASSERT_TRUE(recorder.unit && other.unit);
  ASSERT_EQ(StartAudioUnit(recorder.unit), kNoErr);
  ASSERT_TRUE(recorder.track.waitUntil(
      [](const std::vector<uint64_t>& t) { return t.size() >= 3; }));
  ASSERT_EQ(StopAudioUnit(recorder.unit), kNoErr);
  recorder.track.markStopped();
  bool running = true;
  EXPECT_EQ(GetIsRunning(recorder.unit, &running), kNoErr);
  EXPECT_FALSE(running);

  // Let blocks flow for a while on another unit.
  ASSERT_EQ(StartAudioUnit(other.unit), kNoErr);
  ASSERT_TRUE(other.track.waitUntil(
      [](const std::vector<uint64_t>& t) { return t.size() >= 10; }));
  EXPECT_EQ(recorder.track.callsAfterStop(), 0);
  DisposeAudioUnit(other.unit);
  DisposeAudioUnit(recorder.unit);
}

TEST_F(AudioUnitTest, ServerGoingAwayEndsTheCallbacks) {
  Recorder recorder;
  recorder.unit = OpenUnit(kHeadphone, false, Record, &recorder);
  ASSERT_TRUE(recorder.unit);
  ASSERT_EQ(StartAudioUnit(recorder.unit), kNoErr);
  ASSERT_TRUE(recorder.track.waitUntil(
      [](const std::vector<uint64_t>& t) { return !t.empty(); }));
  server_.Stop();
  EXPECT_EQ(StopAudioUnit(recorder.unit), kNoErr);
  EXPECT_EQ(StartAudioUnit(recorder.unit), kErrNotRunning);
  EXPECT_EQ(DisposeAudioUnit(recorder.unit), kNoErr);
}

TEST_F(AudioUnitTest, UnitsThatAreNotOpenAnswerBadInstance) {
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
  EXPECT_EQ(InitializeAudioUnit(unit), kErrUninitialized);
  EXPECT_EQ(SetCurrentDevice(unit, 99), kErrBadDevice);
  ASSERT_EQ(SetCurrentDevice(unit, device), kNoErr);

  StreamFormat format;
  ASSERT_EQ(GetStreamFormat(unit, kScopeOutput, kOutputElement, &format),
            kNoErr);
  EXPECT_EQ(format.formatFlags, kFormatFlagIsFloat | kFormatFlagIsPacked);
  EXPECT_EQ(SetStreamFormat(unit, kScopeInput, kOutputElement, format),
            kErrFormatNotSupported);
  EXPECT_EQ(GetStreamFormat(unit, kScopeGlobal, kOutputElement, &format),
            kErrInvalidScope);
  ASSERT_EQ(GetStreamFormat(unit, kScopeInput, kOutputElement, &format),
            kNoErr);
  EXPECT_EQ(format.bitsPerChannel, 16u);
  EXPECT_EQ(SetStreamFormat(unit, kScopeInput, kOutputElement, format), kNoErr);

  ASSERT_EQ(SetEnableIO(unit, kScopeInput, kInputElement, true), kNoErr);
  EXPECT_EQ(InitializeAudioUnit(unit), kErrInvalidProperty);
  ASSERT_EQ(SetEnableIO(unit, kScopeInput, kInputElement, false), kNoErr);
  ASSERT_EQ(InitializeAudioUnit(unit), kNoErr);
  EXPECT_EQ(SetEnableIO(unit, kScopeInput, kInputElement, true),
            kErrCannotDoInCurrentContext);
  AudioBufferList list = {1, {{1, 0, nullptr}}};
  EXPECT_EQ(RenderAudioUnit(unit, nullptr, nullptr, 1, 512, &list),
            kErrCannotDoInCurrentContext);
  EXPECT_EQ(DisposeAudioUnit(unit), kNoErr);
}

}  // namespace
}  // namespace coreaudio
