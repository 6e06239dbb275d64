/*
 * Tests how a driver engine, its streams and their clients work together, on a manual clock and,
 * in the last test, on a real one. DeviceRig builds the root and the device, and activate() puts a
 * TestEngine with one input and one output stream on it. The first client starts the engine, whose
 * timer then stamps each buffer. Clipped output lands in a pipe that input conversion reads back,
 * so a recorder sees what the players rendered. Clients live on the test's stack and streams hold
 * plain pointers to them, so a client has to be stopped before it goes out of scope.
 */
#include "platform/iokit_audio/io_audio_engine.h"

#include <condition_variable>
#include <mutex>
#include <vector>

#include "gtest/gtest.h"
#include "platform/iokit_audio/io_audio_device.h"
#include "platform/iokit_audio/io_audio_stream.h"
#include "platform/iokit_audio/io_timer_event_source.h"
#include "platform/iokit_audio/io_work_loop.h"
#include "platform/iokit_audio/test_stream_clients.h"

namespace iokit {

// A small mono loop-back driver engine: 4096 frames at 48 kHz, a time
// stamp per buffer from its own timer, and a pipe that clip writes and
// convert reads at the same frame index.
class TestEngine : public IOAudioEngine {
 public:
  IOKIT_DECLARE_CLASS(TestEngine);

  static constexpr UInt32 kFrames = 4096;
  // 4096 frames / 48000 Hz is 85.333333 ms, with the fraction of a nanosecond dropped.
  static constexpr UInt64 kBufferNanoseconds = 85333333;

  bool initHardware(IOService* provider) override {
    // The flag is tested first, so an engine told to fail gets no timer and no streams.
    if (failInitHardware || !IOAudioEngine::initHardware(provider))
      return false;
    setNumSampleFramesPerBuffer(kFrames);
    IOAudioSampleRate rate = {48000, 0};
    setSampleRate(&rate);
    // The factory hands over one reference and the work loop takes its own. After the release the
    // loop keeps the timer alive, and timer_ is a plain pointer that is good while the timer stays
    // on the loop.
    timer_ = IOTimerEventSource::timerEventSource(this, Tick);
    getWorkLoop()->addEventSource(timer_);
    timer_->release();
    return addStream(kIOAudioStreamDirectionInput) &&
           addStream(kIOAudioStreamDirectionOutput);
  }
  IOReturn performAudioEngineStart() override {
    ++starts;
    // A refused start is counted too, but returns before the timer is armed, so it leaves nothing
    // to undo.
    if (failStart)
      return kIOReturnError;
    takeTimeStamp(false);
    timer_->setTimeout(kBufferNanoseconds);
    return kIOReturnSuccess;
  }
  IOReturn performAudioEngineStop() override {
    ++stops;
    // Tick arms the timer again each time, so without this the stamps would go on after the stop.
    timer_->cancelTimeout();
    return kIOReturnSuccess;
  }
  IOReturn clipOutputSamples(const void* mixBuf,
                             void*,
                             UInt32 first,
                             UInt32 count,
                             const IOAudioStreamFormat*,
                             IOAudioStream*) override {
    ++clips;
    const float* mix = static_cast<const float*>(mixBuf);
    // The mix buffer and the pipe share one absolute frame index, and in mono a frame is one
    // float. The copy does not wrap, so first + count must stay within kFrames.
    std::copy(mix + first, mix + first + count, pipe_ + first);
    return kIOReturnSuccess;
  }
  IOReturn convertInputSamples(const void*,
                               void* destBuf,
                               UInt32 first,
                               UInt32 count,
                               const IOAudioStreamFormat*,
                               IOAudioStream*) override {
    // destBuf is filled from its start, whatever the position: for first = 512 and count = 512,
    // pipe_[512] goes to index 0 and pipe_[1023] to index 511.
    std::copy(pipe_ + first, pipe_ + first + count,
              static_cast<float*>(destBuf));
    return kIOReturnSuccess;
  }

  bool failInitHardware = false;
  bool failStart = false;
  int starts = 0;
  int stops = 0;
  int clips = 0;

 private:
  static void Tick(OSObject* owner, IOTimerEventSource*) {
    // The cast holds because initHardware made the timer with this engine as its owner.
    auto* engine = static_cast<TestEngine*>(owner);
    engine->takeTimeStamp(true);
    // The timer is one-shot, so each tick has to arm the next.
    engine->timer_->setTimeout(kBufferNanoseconds);
  }

  bool addStream(IOAudioStreamDirection direction) {
    IOAudioStream* stream = new IOAudioStream;
    IOAudioStreamFormat format = {
        1, kIOAudioStreamSampleFormatLinearPCM, 0, 32, 32, 1, 0, true, 0};
    IOAudioSampleRate rate = {48000, 0};
    bool ok = stream->initWithAudioEngine(this, direction, 1);
    stream->setSampleBuffer(buffers_[direction], sizeof(buffers_[direction]));
    // The format must be on the stream's list before setFormat, which refuses one it cannot find
    // there. The same rate as minimum and maximum offers 48 kHz alone.
    stream->addAvailableFormat(&format, &rate, &rate);
    ok = ok && stream->setFormat(&format) == kIOReturnSuccess &&
         addAudioStream(stream) == kIOReturnSuccess;
    // Gives up the creation reference whether or not the stream was added.
    stream->release();
    return ok;
  }

  IOTimerEventSource* timer_ = nullptr;
  float pipe_[kFrames] = {};
  // Indexed by direction, output 0 and input 1; 4 bytes for each mono frame make 16384 bytes
  // apiece.
  UInt8 buffers_[2][kFrames * 4] = {};
};

IOKIT_DEFINE_CLASS(TestEngine)

namespace {

constexpr UInt64 kStart = 1000000000;

// A started device on `clock` with test engines activated on it.
class DeviceRig {
 public:
  explicit DeviceRig(Clock* clock)
      : resources_(IOResources::withClock(clock)), device_(new IOAudioDevice) {
    device_->init();
    device_->attach(resources_);
    device_->start(resources_);
  }
  // Services keep plain pointers to their provider, so the device is stopped, detached and
  // released before the root goes.
  ~DeviceRig() {
    device_->stop(resources_);
    device_->detach(resources_);
    device_->release();
    resources_->release();
  }

  // A new engine, activated unless it fails to; the device holds the only
  // reference.
  TestEngine* activate(IOReturn* result, bool failInitHardware = false) {
    TestEngine* engine = new TestEngine;
    // Has to be set before activation, which is when initHardware reads it.
    engine->failInitHardware = failInitHardware;
    *result = device_->activateAudioEngine(engine);
    engine->release();
    // After the release above a refused engine may be gone, so the caller gets null, not its
    // address.
    return *result == kIOReturnSuccess ? engine : nullptr;
  }
  TestEngine* activate() {
    IOReturn result;
    return activate(&result);
  }
  IOAudioDevice* device() { return device_; }

 private:
  IOResources* resources_;
  IOAudioDevice* device_;
};

IOAudioStream* InputOf(IOAudioEngine* engine) {
  // Channel 1 is the starting ID addStream gives both streams; the direction tells them apart.
  return engine->getAudioStream(kIOAudioStreamDirectionInput, 1);
}

IOAudioStream* OutputOf(IOAudioEngine* engine) {
  return engine->getAudioStream(kIOAudioStreamDirectionOutput, 1);
}

class AudioEngineTest : public testing::Test {
 protected:
  TestEngine* activate() { return rig_.activate(); }

  // Declared before the rig and so destroyed after it: the device still has its clock while it is
  // torn down.
  ManualClock clock_{kStart};
  DeviceRig rig_{&clock_};
};

TEST_F(AudioEngineTest, UniqueIDsCountActivatedEnginesOnly) {
  IOReturn result;
  // The failed activation must not use up a number: the next engine still gets 0.
  EXPECT_EQ(rig_.activate(&result, /*failInitHardware=*/true), nullptr);
  EXPECT_EQ(result, kIOReturnError);
  EXPECT_TRUE(rig_.device()->getAudioEngines().empty());

  TestEngine* first = activate();
  TestEngine* second = activate();
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->getGlobalUniqueID(), "TestEngine:0");
  EXPECT_EQ(second->getGlobalUniqueID(), "TestEngine:1");
  EXPECT_EQ(rig_.device()->getAudioEngines(),
            (std::vector<IOAudioEngine*>{first, second}));
}

class BlockSizeTest : public AudioEngineTest,
                      public testing::WithParamInterface<UInt32> {};

TEST_P(BlockSizeTest, InputBlocksAreGapFreeWithExactSampleTimes) {
  const UInt32 frames = GetParam();
  TestEngine* engine = activate();
  // Set before the first client starts, since a running engine answers kIOReturnNotReady.
  ASSERT_EQ(engine->setClientBlockFrames(frames), kIOReturnSuccess);
  IOAudioStream* input = InputOf(engine);
  BlockRecorder recorder(&clock_);
  ASSERT_EQ(input->startClient(&recorder), kIOReturnSuccess);

  clock_.advanceTo(kStart + 4 * TestEngine::kBufferNanoseconds);
  // Four buffers hold 16384 frames: 32 blocks of 512, 8 of 2048 or 4 of 4096.
  ASSERT_EQ(recorder.blocks.size(), 4 * TestEngine::kFrames / frames);
  for (size_t i = 0; i < recorder.blocks.size(); ++i) {
    // With 512 frames, block 3 must start at 1536; a lost or repeated block would shift the times
    // after it.
    EXPECT_EQ(recorder.blocks[i].sampleTime, i * frames);
    EXPECT_EQ(recorder.blocks[i].samples.size(), frames);
  }
  input->stopClient(&recorder);
}

INSTANTIATE_TEST_SUITE_P(Sizes,
                         BlockSizeTest,
                         testing::Values(512u, 2048u, 4096u));

TEST_F(AudioEngineTest, OutputClientsAreMixedBeforeClip) {
  TestEngine* engine = activate();
  IOAudioStream* input = InputOf(engine);
  IOAudioStream* output = OutputOf(engine);
  BlockRecorder recorder(&clock_);
  ConstantPlayer quarter(0.25f), half(0.5f);
  input->startClient(&recorder);
  clock_.advanceTo(kStart + TestEngine::kBufferNanoseconds);
  EXPECT_EQ(engine->clips, 0);  // nobody plays: the driver is not asked

  output->startClient(&quarter);
  output->startClient(&half);
  // Blocks up to here were read from a pipe nobody had written to, so only later ones are
  // compared.
  size_t before = recorder.blocks.size();
  clock_.advanceTo(kStart + 3 * TestEngine::kBufferNanoseconds);
  ASSERT_GT(recorder.blocks.size(), before);
  EXPECT_GT(engine->clips, 0);
  for (size_t i = before; i < recorder.blocks.size(); ++i) {
    // 0.25, 0.5 and their sum 0.75 are exact in binary floating point, so the test needs no
    // tolerance.
    for (float sample : recorder.blocks[i].samples)
      ASSERT_EQ(sample, 0.75f);
  }
  output->stopClient(&quarter);
  output->stopClient(&half);
  input->stopClient(&recorder);
}

TEST_F(AudioEngineTest, EngineRunsFromFirstClientToLastAndNoTimerAfter) {
  TestEngine* engine = activate();
  IOAudioStream* input = InputOf(engine);
  IOAudioStream* output = OutputOf(engine);
  BlockRecorder recorder(&clock_);
  ConstantPlayer player(0.5f);

  ASSERT_EQ(input->startClient(&recorder), kIOReturnSuccess);
  ASSERT_EQ(output->startClient(&player), kIOReturnSuccess);
  EXPECT_EQ(engine->starts, 1);
  // The duplicate is turned away before the engine is told of it, so it needs no stop of its own.
  EXPECT_EQ(input->startClient(&recorder), kIOReturnBadArgument);
  EXPECT_EQ(engine->setClientBlockFrames(1024), kIOReturnNotReady);

  clock_.advanceTo(kStart + TestEngine::kBufferNanoseconds);
  ASSERT_EQ(input->stopClient(&recorder), kIOReturnSuccess);
  // The player is still started, which keeps the engine running.
  EXPECT_EQ(engine->stops, 0);
  EXPECT_EQ(input->stopClient(&recorder), kIOReturnBadArgument);
  ASSERT_EQ(output->stopClient(&player), kIOReturnSuccess);
  EXPECT_EQ(engine->stops, 1);
  // With the engine stopped, no timer at all may stay armed on the clock.
  EXPECT_FALSE(clock_.nextDeadline());

  size_t blocks = recorder.blocks.size();
  int clips = engine->clips;
  // Nine buffer times pass with no client: no block may arrive and no clip may be asked for.
  clock_.advanceTo(kStart + 10 * TestEngine::kBufferNanoseconds);
  EXPECT_EQ(recorder.blocks.size(), blocks);
  EXPECT_EQ(engine->clips, clips);

  // A restart counts sample times from 0 again.
  ASSERT_EQ(input->startClient(&recorder), kIOReturnSuccess);
  clock_.advanceTo(kStart + 11 * TestEngine::kBufferNanoseconds);
  ASSERT_GT(recorder.blocks.size(), blocks);
  // The old count is the index of the first block recorded after the restart.
  EXPECT_EQ(recorder.blocks[blocks].sampleTime, 0u);
  input->stopClient(&recorder);
}

TEST_F(AudioEngineTest, RefusedStartLeavesNoClient) {
  TestEngine* engine = activate();
  engine->failStart = true;
  IOAudioStream* input = InputOf(engine);
  BlockRecorder recorder(&clock_);
  EXPECT_EQ(input->startClient(&recorder), kIOReturnError);
  // startClient adds the client only after the engine has agreed, so a refusal has nothing to take
  // back.
  EXPECT_EQ(input->getNumClients(), 0u);
  EXPECT_FALSE(clock_.nextDeadline());
  // 3 does not divide the 4096-frame buffer: 1365 blocks would leave one frame over.
  EXPECT_EQ(engine->setClientBlockFrames(3), kIOReturnBadArgument);
}

// Blocks flow on the real clock's thread while the test's thread starts
// and stops the client, as in a host.
TEST(RealClockEngineTest, BlocksFollowEachOtherOnTheClockThread) {
  class LockedRecorder : public IOAudioStreamClient {
   public:
    void receiveInput(UInt64 sampleTime, const float*, UInt32) override {
      std::lock_guard<std::mutex> hold(lock_);
      times_.push_back(sampleTime);
      changed_.notify_all();
    }
    std::vector<UInt64> waitFor(size_t count) {
      std::unique_lock<std::mutex> hold(lock_);
      // Gives up after five seconds and returns what has come so far, so a stalled engine fails
      // the count check below and does not hang the test.
      changed_.wait_for(hold, std::chrono::seconds(5),
                        [&] { return times_.size() >= count; });
      return times_;
    }

   private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<UInt64> times_;
  };

  RealClock clock;
  DeviceRig rig(&clock);
  TestEngine* engine = rig.activate();
  IOAudioStream* input = InputOf(engine);
  LockedRecorder recorder;
  ASSERT_EQ(input->startClient(&recorder), kIOReturnSuccess);
  std::vector<UInt64> times = recorder.waitFor(3);
  // Stopped before the count is asserted: a failed assertion returns at once, and the stream must
  // not keep a pointer to a recorder that is gone.
  ASSERT_EQ(input->stopClient(&recorder), kIOReturnSuccess);
  ASSERT_GE(times.size(), 3u);
  // No block size was set, so these are the engine's default blocks of 512 frames: 0, 512, 1024.
  for (size_t i = 0; i < times.size(); ++i)
    EXPECT_EQ(times[i], i * 512);
}

}  // namespace
}  // namespace iokit
