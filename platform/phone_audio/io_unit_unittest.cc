/*
 * Checks the unit calls end to end against a Backend, through a Client whose callbacks log what
 * the unit hands them and play a known ramp. With the manual clock the callbacks run inside
 * backend.Tick(), so call counts, sample times and samples can be checked tick by tick. The last
 * test uses the real-time clock, where the Client's lock and condition variable carry the call log
 * from the unit's thread to the test.
 */
#include "platform/phone_audio/io_unit.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <numbers>
#include <string>
#include <vector>

#include "base/test/scoped_test_dir.h"
#include "components/audio/sound_marks.h"
#include "components/audio/wav_file.h"
#include "gtest/gtest.h"
#include "platform/phone_audio/backend.h"

namespace phone_audio {
namespace {

constexpr StreamFormat kClientFormat = {
    8000,
    kFormatLinearPCM,
    kFormatFlagIsSignedInteger | kFormatFlagIsPacked,
    2,
    1,
    2,
    1,
    16};

// A client that records what its unit gives and plays a rising ramp.
class Client {
 public:
  struct Call {
    uint32 bus;
    uint32 frames;
    double sample_time;
  };

  // Opens and starts a unit of the given kind with both callbacks.
  OSStatus Open(uint32 subtype) {
    const UnitComponent* component =
        FindUnitComponent({kUnitTypeOutput, subtype, kUnitManufacturerApple});
    const RenderCallback input = {&Client::OnInput, this};
    const RenderCallback render = {&Client::OnRender, this};
    OSStatus status;
    // The chain stops at the first status that is not kNoErr, which works because kNoErr is 0.
    // unit_ stays set if a step after NewUnit() fails, so a test can go on with the unit;
    // ScriptedFailures starts it again that way.
    if ((status = NewUnit(component, &unit_)) ||
        (status = EnableUnitIO(unit_, kScopeInput, kInputBus, true)) ||
        (status = EnableUnitIO(unit_, kScopeOutput, kOutputBus, true)) ||
        (status = SetUnitStreamFormat(unit_, kScopeOutput, kInputBus,
                                      kClientFormat)) ||
        (status = SetUnitStreamFormat(unit_, kScopeInput, kOutputBus,
                                      kClientFormat)) ||
        (status =
             SetUnitInputCallback(unit_, kScopeGlobal, kInputBus, input)) ||
        (status =
             SetUnitRenderCallback(unit_, kScopeInput, kOutputBus, render)) ||
        (status = InitializeUnit(unit_))) {
      return status;
    }
    return StartUnit(unit_);
  }

  IOUnit* unit() const { return unit_; }
  std::vector<Call> calls() const {
    std::lock_guard<std::mutex> lock(lock_);
    return calls_;
  }
  // Handed out without the lock, so read these only while no tick can run, as between manual
  // ticks.
  const std::vector<int16>& recorded() const { return recorded_; }
  const std::vector<int16>& played() const { return played_; }
  OSStatus last_render_status() const { return render_status_; }
  // Waits until the unit has made at least |count| calls; false after 5 s.
  bool WaitForCalls(size_t count) {
    std::unique_lock<std::mutex> lock(lock_);
    // The predicate is checked before waiting, so calls already made count, and a spurious wake-up
    // does not end the wait.
    return called_.wait_for(lock, std::chrono::seconds(5),
                            [&] { return calls_.size() >= count; });
  }

 private:
  void Record(uint32 bus, uint32 frames, const TimeStamp& time) {
    std::lock_guard<std::mutex> lock(lock_);
    calls_.push_back({bus, frames, time.sample_time});
    called_.notify_all();
  }

  static OSStatus OnInput(void* ref,
                          const TimeStamp& time,
                          uint32 bus,
                          uint32 frames,
                          component::AudioBufferList_t* data) {
    Client* self = static_cast<Client*>(ref);
    EXPECT_EQ(nullptr, data);
    // A null data pointer asks the unit to lend its own memory, which the next tick overwrites, so
    // the samples are copied out before returning.
    component::AudioBufferList_t list = {1, {{frames * 2, nullptr}}};
    self->render_status_ = RenderUnit(self->unit_, kInputBus, frames, &list);
    if (self->render_status_ == kNoErr) {
      const int16* samples = static_cast<const int16*>(list.buffers[0].data);
      self->recorded_.insert(self->recorded_.end(), samples, samples + frames);
    }
    // Logged even when rendering failed, and last, so that a waiter who sees this call also finds
    // its samples in recorded_.
    self->Record(bus, frames, time);
    return kNoErr;
  }

  static OSStatus OnRender(void* ref,
                           const TimeStamp& time,
                           uint32 bus,
                           uint32 frames,
                           component::AudioBufferList_t* data) {
    Client* self = static_cast<Client*>(ref);
    int16* samples = static_cast<int16*>(data->buffers[0].data);
    for (uint32 i = 0; i < frames; ++i) {
      // The value is the number of samples played so far, so the ramp runs on across ticks: the
      // first gives 0 to 159, the second starts at 160. A lost, repeated or reordered block in the
      // speaker file would show as a mismatch.
      samples[i] = static_cast<int16>(self->played_.size());
      self->played_.push_back(samples[i]);
    }
    self->Record(bus, frames, time);
    return kNoErr;
  }

  IOUnit* unit_ = nullptr;
  mutable std::mutex lock_;
  std::condition_variable called_;
  std::vector<Call> calls_;
  std::vector<int16> recorded_;
  std::vector<int16> played_;
  OSStatus render_status_ = kNoErr;
};

TEST(IOUnitTest, TicksRecordThenRenderEvery160Frames) {
  base::test::ScopedTestDir dir;
  Backend backend(Backend::Clock::kManual);
  backend.SetMicrophoneTone(1000, 0.5);
  ASSERT_TRUE(backend.SetSpeakerWav(dir.path() + "/speaker.wav"));
  ASSERT_TRUE(backend.SetSpeakerTimes(dir.path() + "/speaker.times"));
  Client client;
  ASSERT_EQ(kNoErr, client.Open(kUnitSubTypeVoiceProcessingIO));
  for (int i = 0; i < 3; ++i)
    backend.Tick();

  const std::vector<Client::Call> calls = client.calls();
  ASSERT_EQ(6u, calls.size());
  for (size_t i = 0; i < calls.size(); ++i) {
    // Two calls a tick, input first: calls 0, 2 and 4 are on bus 1, calls 1, 3 and 5 on bus 0. i /
    // 2 is the tick, so calls 2 and 3 both carry sample time 160.
    EXPECT_EQ(i % 2 ? kOutputBus : kInputBus, calls[i].bus);
    EXPECT_EQ(160u, calls[i].frames);
    EXPECT_EQ(160.0 * static_cast<double>(i / 2), calls[i].sample_time);
  }
  ASSERT_EQ(480u, client.recorded().size());
  for (size_t n = 0; n < client.recorded().size(); ++n) {
    // At 8000 frames a second a 1000 Hz tone repeats every 8 frames; frame 2 is its peak, 0.5 *
    // 32767 = 16383.5, and the tolerance of 1 leaves room for rounding to int16.
    const double tone =
        0.5 * 32767 * std::sin(2 * std::numbers::pi * 1000 * n / 8000.0);
    ASSERT_NEAR(tone, client.recorded()[n], 1) << n;
  }
  component::WavAudio wav;
  std::string error;
  // Read while the backend is still alive, so the file has to be complete on disk after the ticks,
  // not just at shutdown.
  ASSERT_TRUE(component::ReadWavFile(dir.path() + "/speaker.wav", &wav, &error))
      << error;
  EXPECT_EQ(8000u, wav.sample_rate);
  EXPECT_EQ(client.played(), wav.samples);
  // Beside it, where each block starts in the file and when it played.
  std::vector<component::SoundBlockTime> blocks;
  ASSERT_TRUE(component::ReadSoundBlockTimes(dir.path() + "/speaker.times",
                                             &blocks, &error))
      << error;
  ASSERT_EQ(3u, blocks.size());
  for (size_t k = 0; k < blocks.size(); ++k) {
    EXPECT_EQ(160u * k, blocks[k].first_frame);
    if (k > 0) {
      // Equal times are allowed, since manual ticks can follow each other within a microsecond.
      EXPECT_LE(blocks[k - 1].first_microseconds, blocks[k].first_microseconds);
    }
  }

  // Stopped, the unit neither calls nor plays; started again, its time goes
  // on from where it was.
  ASSERT_EQ(kNoErr, StopUnit(client.unit()));
  backend.Tick();
  EXPECT_EQ(6u, client.calls().size());
  ASSERT_EQ(kNoErr, StartUnit(client.unit()));
  backend.Tick();
  ASSERT_EQ(8u, client.calls().size());
  // Call 7 is the render call of the fourth tick that ran. The tick made while stopped did not
  // count, so the time is 3 * 160 = 480.
  EXPECT_EQ(480.0, client.calls()[7].sample_time);
  EXPECT_EQ(1, backend.live_units());
  EXPECT_EQ(kNoErr, DisposeUnit(client.unit()));
  EXPECT_EQ(0, backend.live_units());
}

TEST(IOUnitTest, MicrophoneFromWavMixedAndResampled) {
  base::test::ScopedTestDir dir;
  const std::string path = dir.path() + "/mic.wav";
  {
    // 16 kHz stereo; the two channels average to 1000.
    component::WavWriter writer;
    ASSERT_TRUE(writer.Open(path, 16000, 2));
    // Interleaved, so 3200 frames take 6400 samples; Append() is given the count in frames.
    const std::vector<int16> frames(2 * 3200, 1000);
    ASSERT_TRUE(writer.Append(frames.data(), 3200));
  }
  Backend backend(Backend::Clock::kManual);
  std::string error;
  ASSERT_TRUE(backend.SetMicrophoneWav(path, &error)) << error;
  // The failed load must leave the first file in place, since the checks below still expect its
  // level.
  EXPECT_FALSE(backend.SetMicrophoneWav(dir.path() + "/none.wav", &error));
  Client client;
  ASSERT_EQ(kNoErr, client.Open(kUnitSubTypeRemoteIO));
  // 200 ms of the file is 1600 frames at 8 kHz: ten ticks, then it loops.
  for (int i = 0; i < 12; ++i)
    backend.Tick();
  ASSERT_EQ(1920u, client.recorded().size());
  // Past the resampler's start, the level is the file's.
  EXPECT_NEAR(1000, client.recorded()[800], 20);
  // 12 ticks give 12 * 160 = 1920 frames and the file ends after 1600, so frame 1600 is frame 0 of
  // the second pass and frame 1700 is its frame 100.
  EXPECT_EQ(client.recorded()[0], client.recorded()[1600]);
  EXPECT_EQ(client.recorded()[100], client.recorded()[1700]);
  DisposeUnit(client.unit());
}

TEST(IOUnitTest, RefusesMisuse) {
  Backend backend(Backend::Clock::kManual);
  EXPECT_EQ(nullptr,
            FindUnitComponent({kUnitTypeOutput, base::FourCharCode("xxxx"),
                               kUnitManufacturerApple}));
  IOUnit* unit = nullptr;
  EXPECT_EQ(kParamErr, NewUnit(nullptr, &unit));
  ASSERT_EQ(kNoErr,
            NewUnit(FindUnitComponent({kUnitTypeOutput, kUnitSubTypeRemoteIO,
                                       kUnitManufacturerApple}),
                    &unit));
  StreamFormat rate_16k = kClientFormat;
  rate_16k.sample_rate = 16000;
  StreamFormat stereo = kClientFormat;
  stereo.channels_per_frame = 2;
  const RenderCallback callback = {nullptr, nullptr};
  component::AudioBufferList_t list = {1, {{320, nullptr}}};
  // The calls run while the array is being filled, from top to bottom, and the loop below only
  // compares what they answered. The unit is never initialized, which is why starting it is
  // refused.
  const struct {
    const char* name;
    OSStatus status;
    OSStatus expected;
  } kCases[] = {
      {"input on the output bus", EnableUnitIO(unit, kScopeInput, 0, true),
       kUnitInvalidElement},
      {"16 kHz", SetUnitStreamFormat(unit, kScopeOutput, 1, rate_16k),
       kUnitFormatNotSupported},
      {"stereo", SetUnitStreamFormat(unit, kScopeInput, 0, stereo),
       kUnitFormatNotSupported},
      {"format on the wrong scope",
       SetUnitStreamFormat(unit, kScopeInput, 1, kClientFormat),
       kUnitInvalidElement},
      {"render callback on bus 1",
       SetUnitRenderCallback(unit, kScopeInput, 1, callback),
       kUnitInvalidElement},
      {"input callback on the input scope",
       SetUnitInputCallback(unit, kScopeInput, 1, callback),
       kUnitInvalidElement},
      {"render outside the input callback", RenderUnit(unit, 1, 160, &list),
       kUnitCannotDoInCurrentContext},
      {"start uninitialized", StartUnit(unit), kUnitUninitialized},
      {"stop a stopped unit", StopUnit(unit), kNoErr},
      {"null unit", StartUnit(nullptr), kParamErr},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(c.expected, c.status) << c.name;
  EXPECT_EQ(kNoErr, DisposeUnit(unit));
}

TEST(IOUnitTest, ScriptedFailures) {
  Backend backend(Backend::Clock::kManual);
  backend.FailStep(Backend::Step::kUnitRender, -1);
  backend.FailStep(Backend::Step::kUnitStart, base::FourCharCode("fmt?"));
  Client client;
  // Starting is the last step of Open(), so the unit is already fully set up and StartUnit() alone
  // is enough below.
  EXPECT_EQ(base::FourCharCode("fmt?"),
            client.Open(kUnitSubTypeVoiceProcessingIO));
  // Scripting kNoErr lifts the failure.
  backend.FailStep(Backend::Step::kUnitStart, kNoErr);
  ASSERT_EQ(kNoErr, StartUnit(client.unit()));
  backend.Tick();
  // The tick itself goes on; the failure reaches the client as the answer to RenderUnit() in its
  // input callback, which then copies nothing.
  EXPECT_EQ(-1, client.last_render_status());
  EXPECT_TRUE(client.recorded().empty());
  backend.FailStep(Backend::Step::kUnitDispose, -2);
  // The failure comes before the unit is removed, so it still counts as live.
  EXPECT_EQ(-2, DisposeUnit(client.unit()));
  EXPECT_EQ(1, backend.live_units());
  // The backend frees what is left when it goes.
}

// The real-time clock ticks on a thread of the unit's own, and Stop returns
// only when no callback runs or will run.
TEST(RealTimeUnitTest, StopIsSynchronous) {
  Backend backend(Backend::Clock::kRealTime);
  Client client;
  ASSERT_EQ(kNoErr, client.Open(kUnitSubTypeVoiceProcessingIO));
  ASSERT_TRUE(client.WaitForCalls(6));
  EXPECT_EQ(1, backend.running_units());
  ASSERT_EQ(kNoErr, StopUnit(client.unit()));
  EXPECT_EQ(0, backend.running_units());
  const std::vector<Client::Call> all = client.calls();
  // Every tick ran to its end: a record and a render call each.
  ASSERT_EQ(0u, all.size() % 2);
  // Input and render calls alternate, so the call two places back is the same callback one tick
  // earlier, 160 frames before.
  for (size_t i = 2; i < all.size(); ++i)
    EXPECT_EQ(all[i - 2].sample_time + 160, all[i].sample_time);
  EXPECT_EQ(kNoErr, DisposeUnit(client.unit()));
}

}  // namespace
}  // namespace phone_audio
