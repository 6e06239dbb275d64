/*
 * Runs the driver on a manual clock, so that each timer tick and each recorded block falls at a
 * time the test chooses. Most of the checks load the module through a fixture, attach a player to
 * an engine's output stream and a recorder to its input stream, advance the clock, and compare
 * what was recorded with what was played. Others call the engine's static handlers directly or
 * build an engine or a device by hand. Clients live on the test's stack, so they are stopped
 * before they go out of scope, and objects made by hand are released at the end.
 */
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Tonquay/audio_device.h"
#include "Tonquay/loopback_engine.h"
#include "gtest/gtest.h"
#include "platform/iokit_audio/clock.h"
#include "platform/iokit_audio/driver_module.h"
#include "platform/iokit_audio/io_audio_control.h"
#include "platform/iokit_audio/io_audio_device.h"
#include "platform/iokit_audio/io_audio_engine.h"
#include "platform/iokit_audio/io_audio_stream.h"
#include "platform/iokit_audio/io_log.h"
#include "platform/iokit_audio/io_service.h"
#include "platform/iokit_audio/io_work_loop.h"
#include "platform/iokit_audio/test_stream_clients.h"

using iokit::BlockRecorder;
using iokit::ConstantPlayer;
using iokit::IOAudioControl;
using iokit::IOAudioEngine;
using iokit::IOAudioStream;
using iokit::IOAudioStreamClient;
using iokit::RecordedBlock;
using iokit::UInt32;
using iokit::UInt64;

namespace {

constexpr UInt64 kStart = 1000000000;
// The exact length is 42,666,666.67 ns; the fraction is dropped, and the steps in the tests are
// whole multiples of this truncated value.
constexpr UInt64 kInterval = 42666666;  // 2048 frames at 48 kHz
constexpr UInt32 kHeadphone = 0;
constexpr UInt32 kMicrophone = 1;

// The host's 16-bit samples as the engines carry them, and back.
float ToFloat(int16_t sample) {
  // The division is exact: a 16-bit value fits a float's mantissa and 32768 is a power of two. So
  // -32768 becomes -1.0 and 32767 stays just below 1.0.
  return sample / 32768.0f;
}

// Rounds to the nearest step and clamps before the cast, because casting a float outside the
// target's range is undefined. For example, 1.0 scales to 32768 and comes back as 32767.
int16_t ToInt16(float sample) {
  float scaled = std::nearbyint(sample * 32768.0f);
  return static_cast<int16_t>(
      std::fmax(-32768.0f, std::fmin(32767.0f, scaled)));
}

// Every edge value first, then a walk over the whole 16-bit range.
int16_t PatternAt(UInt64 sampleTime) {
  static const int16_t kEdges[] = {-32768, 32767, -1, 0, 1};
  if (sampleTime < std::size(kEdges))
    return kEdges[sampleTime];
  // The factor is odd, so any 65536 consecutive times would give each 16-bit value once. Time 5
  // gives 39595, which reads as -25941 once signed. Neighbouring samples differ widely, so a shift
  // by one frame shows up at once.
  return static_cast<int16_t>(static_cast<uint16_t>(sampleTime * 7919));
}

class PatternPlayer : public IOAudioStreamClient {
 public:
  // Each sample depends only on its absolute time, not on how the frames are split into blocks, so
  // a test can recompute the expected value from a recorded block's sampleTime.
  void renderOutput(UInt64 sampleTime, float* frames, UInt32 count) override {
    for (UInt32 i = 0; i < count; ++i)
      frames[i] = ToFloat(PatternAt(sampleTime + i));
  }
};

// Collects IOLog lines while it exists.
class LogCapture {
 public:
  LogCapture() {
    // The sink holds a pointer to this object, so the destructor has to clear it before lines goes
    // away. There is one sink for the process, so two captures must not overlap.
    iokit::SetIOLogSink(
        [this](const std::string& line) { lines.push_back(line); });
  }
  ~LogCapture() { iokit::SetIOLogSink(nullptr); }
  std::vector<std::string> lines;
};

// The driver module loaded as the daemon loads it, on a manual clock.
class TonquayTest : public testing::Test {
 protected:
  // A failed assertion here skips the test body, but TearDown still runs. The test bodies rely on
  // the engine count checked at the end, since engine() indexes without a check.
  void SetUp() override {
    std::string error;
    module_ =
        iokit::DriverModule::Load(TONQUAY_MODULE_PATH, resources_, &error);
    ASSERT_TRUE(module_) << error;
    device_ = iokit::OSDynamicCast<iokit::IOAudioDevice>(module_->service());
    ASSERT_TRUE(device_);
    ASSERT_EQ(device_->getAudioEngines().size(), 2u);
  }
  void TearDown() override {
    // The module goes first, while the resources and the clock it was loaded with still exist.
    // device_ is borrowed from the module and is not valid after this.
    module_.reset();
    resources_->release();
  }

  IOAudioEngine* engine(UInt32 index) {
    return device_->getAudioEngines()[index];
  }
  IOAudioStream* stream(UInt32 index, iokit::IOAudioStreamDirection direction) {
    return engine(index)->getAudioStream(direction, 1);
  }
  IOAudioStream* input(UInt32 index) {
    return stream(index, iokit::kIOAudioStreamDirectionInput);
  }
  IOAudioStream* output(UInt32 index) {
    return stream(index, iokit::kIOAudioStreamDirectionOutput);
  }
  // Channel and usage are enough to identify a control here, because volumes sit on channel 1 and
  // mutes on channel 0. Returns null when nothing matches.
  IOAudioControl* control(UInt32 index, UInt32 channel, UInt32 usage) {
    for (IOAudioControl* control : engine(index)->getDefaultAudioControls()) {
      if (control->getChannelID() == channel && control->getUsage() == usage)
        return control;
    }
    return nullptr;
  }
  UInt32 currentSampleFrame(UInt32 index) {
    // The read goes through the engine's work loop, as the loop serialises it with the timer
    // events that move the position.
    return engine(index)->getWorkLoop()->runAction(
        [&] { return engine(index)->getCurrentSampleFrame(); });
  }
  IOAudioEngine::TimeStamp timeStamp(UInt32 index) {
    return engine(index)->getWorkLoop()->runAction(
        [&] { return engine(index)->getLastTimeStamp(); });
  }

  // Declared ahead of resources_, whose initializer takes its address; members are initialized in
  // the order of declaration.
  iokit::ManualClock clock_{kStart};
  iokit::IOResources* resources_ = iokit::IOResources::withClock(&clock_);
  std::unique_ptr<iokit::DriverModule> module_;
  iokit::IOAudioDevice* device_ = nullptr;
};

// The order of the engines matters as well as their number: the other tests reach them by index,
// with the headphone at 0 and the microphone at 1.
TEST_F(TonquayTest, PublishesOneDeviceWithHeadphoneThenMicrophone) {
  const iokit::DriverPersonality& personality = module_->personality();
  EXPECT_STREQ(personality.bundleIdentifier, "com.Trevalloc.driver.Tonquay");
  EXPECT_STREQ(personality.bundleVersion, "1.0.4");
  EXPECT_EQ(device_->getDeviceName(), "Devivov Audio Device");
  EXPECT_EQ(device_->getDeviceShortName(), "DEVavuz");
  EXPECT_EQ(device_->getManufacturerName(), "Trevalloc");

  const struct {
    const char* uid;
    const char* description;
  } kEngines[] = {
      {"ZARuzidOrizUruzez:0", "Kestova Headphone"},
      {"ZARuzidOrizUruzez:1", "Kestova Microphone"},
  };
  const iokit::IOAudioStreamFormat kFormat = {1,
                                              iokit::FourCharCode("lpcm"),
                                              iokit::FourCharCode("sint"),
                                              32,
                                              32,
                                              1,
                                              0,
                                              true,
                                              0};
  const iokit::IOAudioSampleRate kRate = {48000, 0};
  for (UInt32 i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(engine(i)->getGlobalUniqueID(), kEngines[i].uid);
    EXPECT_EQ(engine(i)->getDescription(), kEngines[i].description);
    EXPECT_EQ(engine(i)->getSampleRate(), kRate);
    // The buffer holds two timer intervals of 2048 frames, which is why the position in the tick
    // test alternates between 0 and 2048.
    EXPECT_EQ(engine(i)->getNumSampleFramesPerBuffer(), 4096u);
    ASSERT_EQ(engine(i)->getAudioStreams().size(), 2u);
    // Input and output must have the same format, since what is written to one is read back from
    // the other.
    for (IOAudioStream* stream : {input(i), output(i)}) {
      ASSERT_TRUE(stream);
      EXPECT_EQ(stream->getStartingChannelID(), 1u);
      EXPECT_EQ(stream->getFormat(), kFormat);
      // Must hold before element 0 is read below. Equal minimum and maximum rates mean that the
      // one format allows 48000 Hz alone.
      ASSERT_EQ(stream->getAvailableFormats().size(), 1u);
      EXPECT_EQ(stream->getAvailableFormats()[0].minRate, kRate);
      EXPECT_EQ(stream->getAvailableFormats()[0].maxRate, kRate);
    }
  }
}

// Compares by position, so it also fixes the order in which makeControls adds the controls: the
// volumes of channel 1 first, then the mutes of channel 0.
TEST_F(TonquayTest, EachEngineHasTwoVolumesAndTwoMutes) {
  const struct {
    UInt32 channel;
    UInt32 usage;
    bool isLevel;
    const char* name;
    iokit::SInt32 value;
  } kControls[] = {
      {1, iokit::kIOAudioControlUsageOutput, true, "Left", 65535},
      {1, iokit::kIOAudioControlUsageInput, true, "Left", 65535},
      {0, iokit::kIOAudioControlUsageOutput, false, "All Channels", 0},
      {0, iokit::kIOAudioControlUsageInput, false, "All Channels", 0},
  };
  for (UInt32 i = 0; i < 2; ++i) {
    const std::vector<IOAudioControl*>& controls =
        engine(i)->getDefaultAudioControls();
    // A fatal check, because the loop below indexes kControls by the position in controls.
    ASSERT_EQ(controls.size(), std::size(kControls));
    for (size_t k = 0; k < controls.size(); ++k) {
      SCOPED_TRACE(testing::Message() << i << "/" << k);
      const auto& expected = kControls[k];
      EXPECT_EQ(controls[k]->getChannelID(), expected.channel);
      EXPECT_EQ(controls[k]->getControlID(), expected.channel);
      EXPECT_EQ(controls[k]->getUsage(), expected.usage);
      EXPECT_EQ(controls[k]->getChannelName(), expected.name);
      EXPECT_EQ(controls[k]->getIntValue(), expected.value);
      auto* level =
          iokit::OSDynamicCast<iokit::IOAudioLevelControl>(controls[k]);
      EXPECT_EQ(level != nullptr, expected.isLevel);
      // Together with the check above, this shows that a control is exactly one of the two kinds
      // that adapterHandler tells apart.
      EXPECT_EQ(iokit::OSDynamicCast<iokit::IOAudioToggleControl>(
                    controls[k]) != nullptr,
                !expected.isLevel);
      if (level) {
        EXPECT_EQ(level->getMinValue(), 0);
        EXPECT_EQ(level->getMaxValue(), 65535);
        // -21.5 dB in 16.16 fixed point is -21.5 * 65536 = -1409024, whose 32-bit two's complement
        // form is 0xFFEA8000.
        EXPECT_EQ(static_cast<uint32_t>(level->getMinDB()), 0xFFEA8000u);
        EXPECT_EQ(level->getMaxDB(), 0);
      }
    }
  }
}

// Each tick moves the position by half a buffer. The loop count and the time stamp change only
// when the position wraps to 0, on every second tick.
TEST_F(TonquayTest, TicksEveryHalfBufferAndKeepsTheGridWhenLate) {
  BlockRecorder recorder(&clock_);
  // The engine's timer needs a client to run; a recorder alone is enough, with no player attached.
  ASSERT_EQ(input(kHeadphone)->startClient(&recorder), iokit::kIOReturnSuccess);

  const struct {
    UInt64 time;
    UInt32 frame;
    UInt32 loopCount;
    UInt64 stampedAt;
  } kSteps[] = {
      {kStart, 0, 0, kStart},
      {kStart + kInterval - 1, 0, 0, kStart},
      {kStart + kInterval, 2048, 0, kStart},
      {kStart + 2 * kInterval, 0, 1, kStart + 2 * kInterval},
      {kStart + 3 * kInterval, 2048, 1, kStart + 2 * kInterval},
      {kStart + 4 * kInterval, 0, 2, kStart + 4 * kInterval},
  };
  for (const auto& step : kSteps) {
    SCOPED_TRACE(step.time - kStart);
    clock_.advanceTo(step.time);
    EXPECT_EQ(currentSampleFrame(kHeadphone), step.frame);
    EXPECT_EQ(timeStamp(kHeadphone).loopCount, step.loopCount);
    EXPECT_EQ(timeStamp(kHeadphone).nanoseconds, step.stampedAt);
  }

  // Two and a half intervals late: the two missed ticks fire at once...
  UInt64 late = kStart + 6 * kInterval + kInterval / 2;
  // Unlike advanceTo, the jump makes the overdue ticks run late. Tick 5 moves the position to 2048
  // and tick 6 wraps it to 0, raising the loop count from 2 to 3. The wrap is stamped with the
  // time at which it really ran, not with the sixth interval.
  clock_.jumpTo(late);
  EXPECT_EQ(currentSampleFrame(kHeadphone), 0u);
  EXPECT_EQ(timeStamp(kHeadphone).loopCount, 3u);
  EXPECT_EQ(timeStamp(kHeadphone).nanoseconds, late);
  // ...and the next one is back on the grid.
  clock_.advanceTo(kStart + 7 * kInterval - 1);
  // The late ticks did not shift the schedule: tick 7 is still due at seven intervals from the
  // start, only half an interval after the jump.
  EXPECT_EQ(currentSampleFrame(kHeadphone), 0u);
  clock_.advanceTo(kStart + 7 * kInterval);
  EXPECT_EQ(currentSampleFrame(kHeadphone), 2048u);
  clock_.advanceTo(kStart + 8 * kInterval);
  EXPECT_EQ(timeStamp(kHeadphone).loopCount, 4u);
  EXPECT_EQ(timeStamp(kHeadphone).nanoseconds, kStart + 8 * kInterval);

  // The recorder is a local variable, so the stream must let go of it before the test returns.
  input(kHeadphone)->stopClient(&recorder);
}

TEST_F(TonquayTest, SixteenBitSamplesLoopBackBitExact) {
  for (UInt32 index : {kHeadphone, kMicrophone}) {
    SCOPED_TRACE(index);
    BlockRecorder recorder(&clock_);
    PatternPlayer player;
    // Taken from the clock and not from kStart, because the second engine starts eight intervals
    // after the first.
    UInt64 start = clock_.now();
    ASSERT_EQ(input(index)->startClient(&recorder), iokit::kIOReturnSuccess);
    ASSERT_EQ(output(index)->startClient(&player), iokit::kIOReturnSuccess);
    // Eight intervals are 16384 frames, or four full buffers, so the samples also cross the wrap
    // several times.
    clock_.advanceTo(start + 8 * kInterval);
    output(index)->stopClient(&player);
    input(index)->stopClient(&recorder);

    // Without a minimum, an empty recording would pass the loop below unchecked.
    ASSERT_GE(recorder.blocks.size(), 30u);
    UInt64 expectedTime = 0;
    for (const RecordedBlock& block : recorder.blocks) {
      // Sample times start at 0 for each engine, and every block must begin where the one before
      // it ended, so a gap or an overlap fails here before any sample is compared.
      ASSERT_EQ(block.sampleTime, expectedTime);
      for (size_t i = 0; i < block.samples.size(); ++i)
        ASSERT_EQ(ToInt16(block.samples[i]), PatternAt(block.sampleTime + i))
            << block.sampleTime + i;
      expectedTime += block.samples.size();
    }
  }
}

TEST_F(TonquayTest, InputFallsSilentFromTheTickAfterPlaybackStops) {
  BlockRecorder recorder(&clock_);
  ConstantPlayer player(0.5f);
  input(kMicrophone)->startClient(&recorder);
  output(kMicrophone)->startClient(&player);
  // Stops the player halfway between ticks 3 and 4, which leaves half an interval in which already
  // played samples can still be read.
  clock_.advanceTo(kStart + 3 * kInterval + kInterval / 2);
  output(kMicrophone)->stopClient(&player);
  // Blocks from this index on arrived after playback stopped; the earlier ones are not judged.
  size_t stopped = recorder.blocks.size();
  const UInt64 nextTick = kStart + 4 * kInterval;
  clock_.advanceTo(kStart + 6 * kInterval);

  bool staleBeforeTick = false;
  for (size_t i = stopped; i < recorder.blocks.size(); ++i) {
    const RecordedBlock& block = recorder.blocks[i];
    if (block.receivedAt < nextTick) {
      // At least one block before the tick must still carry sound. Otherwise the test would also
      // pass if the input went silent the moment the player stopped.
      staleBeforeTick = staleBeforeTick || block.samples[0] != 0.0f;
      continue;
    }
    // A block received exactly at the tick counts as after it, so it must already be silent
    // throughout.
    for (float sample : block.samples)
      ASSERT_EQ(sample, 0.0f) << "block at " << block.sampleTime;
  }
  EXPECT_TRUE(staleBeforeTick);

  // The last client gone, the engine stops and no timer fires any more.
  size_t blocks = recorder.blocks.size();
  input(kMicrophone)->stopClient(&recorder);
  // No deadline left on the clock means that the timer was not armed again. The long advance below
  // then confirms that neither the blocks nor the position change.
  EXPECT_FALSE(clock_.nextDeadline());
  UInt32 frame = currentSampleFrame(kMicrophone);
  clock_.advanceTo(kStart + 20 * kInterval);
  EXPECT_EQ(recorder.blocks.size(), blocks);
  EXPECT_EQ(currentSampleFrame(kMicrophone), frame);
}

TEST_F(TonquayTest, VolumesScaleAndMutesSilence) {
  struct Setting {
    UInt32 channel;
    UInt32 usage;
    iokit::SInt32 value;
  };
  const Setting kOutVolume = {1, iokit::kIOAudioControlUsageOutput, 0};
  const Setting kInVolume = {1, iokit::kIOAudioControlUsageInput, 0};
  const Setting kOutMute = {0, iokit::kIOAudioControlUsageOutput, 0};
  const Setting kInMute = {0, iokit::kIOAudioControlUsageInput, 0};
  // Takes the setting by value, so the four templates above keep their own value of 0.
  auto with = [](Setting setting, iokit::SInt32 value) {
    setting.value = value;
    return setting;
  };
  // Each gain is relative to a played level of 0.5. A level of 32767 out of 65535 is about
  // 0.49999, and the two volumes multiply: 0.5 * 0.5 = 0.25, so a peak near 0.125 is expected.
  const struct {
    const char* name;
    std::vector<Setting> settings;
    float gain;
  } kCases[] = {
      {"initial", {}, 1.0f},
      {"output volume 0", {with(kOutVolume, 0)}, 0.0f},
      {"output volume 32767", {with(kOutVolume, 32767)}, 0.5f},
      {"output volume back",
       {with(kOutVolume, 0), with(kOutVolume, 65535)},
       1.0f},
      {"input volume 32767", {with(kInVolume, 32767)}, 0.5f},
      {"both volumes 32767",
       {with(kInVolume, 32767), with(kOutVolume, 32767)},
       0.25f},
      {"output mute", {with(kOutMute, 1)}, 0.0f},
      {"input mute", {with(kInMute, 1)}, 0.0f},
      {"mutes off keep the levels",
       {with(kOutVolume, 32767), with(kOutMute, 1), with(kInMute, 1),
        with(kOutMute, 0), with(kInMute, 0)},
       0.5f},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // Puts all controls back to their starting values, levels to 65535 and mutes to 0, because the
    // same engine serves every case and would otherwise carry over the last one's settings.
    for (IOAudioControl* control :
         engine(kMicrophone)->getDefaultAudioControls())
      control->setValue(
          iokit::OSDynamicCast<iokit::IOAudioLevelControl>(control) ? 65535
                                                                    : 0);
    // Applied in order and before the clients start, so the whole recording is made with the final
    // settings.
    for (const Setting& setting : c.settings) {
      ASSERT_EQ(control(kMicrophone, setting.channel, setting.usage)
                    ->setValue(setting.value),
                iokit::kIOReturnSuccess);
    }
    BlockRecorder recorder(&clock_);
    ConstantPlayer player(0.5f);
    UInt64 start = clock_.now();
    input(kMicrophone)->startClient(&recorder);
    output(kMicrophone)->startClient(&player);
    clock_.advanceTo(start + 2 * kInterval);
    output(kMicrophone)->stopClient(&player);
    input(kMicrophone)->stopClient(&recorder);
    ASSERT_FALSE(recorder.blocks.empty());
    // The tolerance covers the small difference between 32767/65535 and one half.
    EXPECT_NEAR(recorder.peak(), 0.5f * c.gain, 1e-4);
  }
}

// The range is enforced by setValue. The engine's handler stores whatever number it receives, so a
// refused value must not reach it.
TEST_F(TonquayTest, ControlValuesOutsideTheRangeAreRefused) {
  IOAudioControl* volume =
      control(kMicrophone, 1, iokit::kIOAudioControlUsageOutput);
  EXPECT_EQ(volume->setValue(-1), iokit::kIOReturnBadArgument);
  // One past the maximum of 65535, as -1 is one below the minimum of 0.
  EXPECT_EQ(volume->setValue(65536), iokit::kIOReturnBadArgument);
  EXPECT_EQ(volume->getIntValue(), 65535);
}

TEST_F(TonquayTest, AdapterHandlerAnswers) {
  // A control that is neither a level nor a toggle, to reach the last return of adapterHandler.
  class PlainControl : public IOAudioControl {};
  PlainControl* plain = new PlainControl;
  ASSERT_TRUE(plain->init(0, 1, "Left", 1, iokit::kIOAudioControlUsageOutput));
  IOAudioControl* volume =
      control(kMicrophone, 1, iokit::kIOAudioControlUsageOutput);

  // The device is a service but not an engine, so the cast of the target fails just as it does for
  // null below.
  EXPECT_EQ(ZARuzidOrizUruzez::adapterHandler(device_, volume, 65535, 0),
            iokit::kIOReturnBadArgument);
  EXPECT_EQ(ZARuzidOrizUruzez::adapterHandler(nullptr, volume, 65535, 0),
            iokit::kIOReturnBadArgument);
  // Success here means only that the control was ignored; nothing is stored for it.
  EXPECT_EQ(
      ZARuzidOrizUruzez::adapterHandler(engine(kMicrophone), plain, 65535, 0),
      iokit::kIOReturnSuccess);
  plain->release();
  // A channel past the engine's level records.
  iokit::IOAudioLevelControl* center =
      iokit::IOAudioLevelControl::createVolumeControl(
          65535, 0, 65535, 0, 0, 3, "Center", 3,
          iokit::kIOAudioControlUsageOutput);
  // Channel 3 has a name in the controls' table but no level record, so storeByUsage has to refuse
  // it.
  ASSERT_NE(center, nullptr);
  EXPECT_EQ(
      ZARuzidOrizUruzez::adapterHandler(engine(kMicrophone), center, 65535, 0),
      iokit::kIOReturnBadArgument);
  center->release();

  // Neither answer changed the level.
  BlockRecorder recorder(&clock_);
  ConstantPlayer player(0.5f);
  input(kMicrophone)->startClient(&recorder);
  output(kMicrophone)->startClient(&player);
  clock_.advanceTo(kStart + 2 * kInterval);
  output(kMicrophone)->stopClient(&player);
  input(kMicrophone)->stopClient(&recorder);
  // The calls above all passed 0 as the new level, so a stored one would have lowered the peak to
  // 0. The comparison is exact because full level must leave 0.5 untouched.
  EXPECT_EQ(recorder.peak(), 0.5f);
}

TEST_F(TonquayTest, TimerWithoutAnEngineLogsAndStops) {
  // A valid object of an unrelated class, so the handler gets past its null check and fails at the
  // cast.
  iokit::OSObject* notAnEngine = new iokit::OSDictionary;
  const struct {
    iokit::OSObject* owner;
    const char* line;
  } kCases[] = {
      {nullptr, "ZARuzidOrizUruzez::_onTimerHandler: target == NULL!"},
      {notAnEngine,
       "ZARuzidOrizUruzez::_onTimerHandler: "
       "OSDynamicCast(ZARuzidOrizUruzez,target) == NULL!"},
  };
  // A separate loop on the same clock lets the test give the timer an owner of its choice, which
  // the loaded engines would not allow.
  iokit::IOWorkLoop* loop = iokit::IOWorkLoop::workLoop(&clock_);
  for (const auto& c : kCases) {
    // Made anew for each case, so the comparison below sees the lines of this timer alone.
    LogCapture log;
    iokit::IOTimerEventSource* timer =
        iokit::IOTimerEventSource::timerEventSource(
            c.owner, ZARuzidOrizUruzez::_onTimerHandler);
    loop->addEventSource(timer);
    timer->setTimeout(kInterval);
    clock_.advanceTo(clock_.now() + kInterval);
    EXPECT_EQ(log.lines, std::vector<std::string>{c.line});
    // No client was started on the loaded engines, so any deadline left on the clock would be this
    // timer armed again by its handler.
    EXPECT_FALSE(clock_.nextDeadline());
    loop->removeEventSource(timer);
    timer->release();
  }
  loop->release();
  notAnEngine->release();
}

// One and two channels are the accepted counts; 0 and 3 are the nearest values outside them.
TEST(TonquayEngineTest, RefusesChannelCountsItCannotHold) {
  iokit::OSDictionary* properties = new iokit::OSDictionary;
  const struct {
    UInt32 channels;
    bool accepted;
  } kCases[] = {{0, false}, {1, true}, {2, true}, {3, false}};
  for (const auto& c : kCases) {
    ZARuzidOrizUruzez* engine = new ZARuzidOrizUruzez;
    EXPECT_EQ(engine->init(properties, c.channels, "Kestova Headphone"),
              c.accepted)
        << c.channels;
    // Released whether init succeeded or not, since a refused engine still holds its reference
    // from new.
    engine->release();
  }
  properties->release();
}

// A failed activation fails the device at once, so the microphone can
// never take the headphone's ID.
TEST(TonquayDeviceTest, FailedActivationFailsTheDevice) {
  class FirstActivationFails : public com_Trevalloc_driver_Tonquay {
   public:
    iokit::IOReturn activateAudioEngine(IOAudioEngine* engine) override {
      // Recorded before the result is decided, so the failing call is counted too and the size is
      // 1 during the first one.
      activations.push_back(engine->getDescription());
      if (activations.size() == 1)
        return iokit::kIOReturnNoMemory;
      return com_Trevalloc_driver_Tonquay::activateAudioEngine(engine);
    }
    std::vector<std::string> activations;
  };

  iokit::ManualClock clock(kStart);
  iokit::IOResources* resources = iokit::IOResources::withClock(&clock);
  LogCapture log;
  auto* device = new FirstActivationFails;
  ASSERT_TRUE(device->init());
  ASSERT_TRUE(device->attach(resources));
  EXPECT_FALSE(device->start(resources));
  // The second engine must not even be tried. Had it been, the overriding method would have passed
  // it on to the real activation.
  EXPECT_EQ(device->activations.size(), 1u);
  EXPECT_TRUE(device->getAudioEngines().empty());
  // The code in the line is kIOReturnNoMemory, the value returned by the first activation, so the
  // log must report the cause and not a general failure.
  EXPECT_EQ(log.lines, std::vector<std::string>{
                           "Tonquay::makeAudioEngines: "
                           "activateAudioEngine failed (0xe00002bd)!"});
  // start failed but attach succeeded, so it still needs its matching detach before the device is
  // released.
  device->detach(resources);
  device->release();
  resources->release();
}

// Nothing was loaded, so the resources are all there is to release. The error text is only checked
// for being present, since its wording comes from the system's loader.
TEST(TonquayModuleTest, MissingModuleIsAnError) {
  iokit::ManualClock clock;
  iokit::IOResources* resources = iokit::IOResources::withClock(&clock);
  std::string error;
  EXPECT_FALSE(
      iokit::DriverModule::Load("/nonexistent/Tonquay.so", resources, &error));
  EXPECT_FALSE(error.empty());
  resources->release();
}

}  // namespace
