/*
 * Loops played audio back to the recording side through one float pipe per engine. initHardware
 * sets the buffer length, rate and timer and adds an input and an output stream; after
 * performAudioEngineStart the timer steps tick_ and stamps each wrap of the buffer.
 * clipOutputSamples writes the mixed samples with their gains into pipe_, and convertInputSamples
 * copies the same frame positions out again, so neither uses the integer sample buffers. init must
 * succeed first, as the channel count enters every stream format and copy size.
 */
#include "Tonquay/loopback_engine.h"

#include <cstring>

#include "platform/iokit_audio/io_log.h"
#include "platform/iokit_audio/io_work_loop.h"

using iokit::IOAudioStream;
using iokit::IOAudioStreamFormat;
using iokit::IOReturn;
using iokit::UInt32;
using iokit::UInt64;

namespace {

constexpr UInt32 kFramesPerBuffer = 4096;
constexpr UInt32 kSampleRate = 48000;
// Half a buffer: two ticks make one cycle, a count that the timer handler relies on when it wraps
// tick_ to 0.
constexpr UInt32 kFramesPerTick = 2048;

}  // namespace

IOKIT_DEFINE_CLASS(ZARuzidOrizUruzez)

ZARuzidOrizUruzez::ZARuzidOrizUruzez() {
  // One record more than the channels: record 0 holds the master levels and mutes, records 1 and
  // up belong to the channels.
  _initParamChannels(kMaxChannels + 1);
}

ZARuzidOrizUruzez::~ZARuzidOrizUruzez() {
  if (timer_) {
    getWorkLoop()->removeEventSource(timer_);
    timer_->release();
  }
}

bool ZARuzidOrizUruzez::init(iokit::OSDictionary* properties,
                             UInt32 channels,
                             const char* description) {
  // Two channels fill the pipe exactly: 4096 frames * 2 channels * 4 bytes = 32768 bytes. A higher
  // count is refused before the base class is set up.
  if (channels == 0 || channels > kMaxChannels ||
      !IOAudioEngine::init(properties))
    return false;
  channels_ = channels;
  nextChannelID_[iokit::kIOAudioStreamDirectionOutput] = 1;
  nextChannelID_[iokit::kIOAudioStreamDirectionInput] = 1;
  description_ = description;
  return true;
}

bool ZARuzidOrizUruzez::initHardware(iokit::IOService* provider) {
  if (!IOAudioEngine::initHardware(provider))
    return false;
  setDescription(description_);
  setNumSampleFramesPerBuffer(kFramesPerBuffer);
  iokit::IOAudioSampleRate rate = {kSampleRate, 0};
  setSampleRate(&rate);
  // 1000000000 * 2048 / 48000 gives 42666666 ns, about 42.7 ms, rounded down. The ull keeps the
  // product, about 2.05e12, in 64 bits.
  interval_ = 1000000000ull * kFramesPerTick / kSampleRate;
  iokit::IOWorkLoop* workLoop = getWorkLoop();
  if (!workLoop)
    return false;
  timer_ = iokit::IOTimerEventSource::timerEventSource(this, _onTimerHandler);
  if (!timer_)
    return false;
  workLoop->addEventSource(timer_);
  return _makeAudioStreams();
}

bool ZARuzidOrizUruzez::_makeAudioStreams() {
  IOAudioStream* streamIn =
      _newAudioStream(iokit::kIOAudioStreamDirectionInput, inputSampleBuffer_,
                      sizeof(inputSampleBuffer_));
  if (!streamIn) {
    iokit::IOLog("ZARuzidOrizUruzez::_makeAudioStreams: streamIn == NULL!\n");
    return false;
  }
  addAudioStream(streamIn);
  streamIn->release();
  IOAudioStream* streamOut =
      _newAudioStream(iokit::kIOAudioStreamDirectionOutput, outputSampleBuffer_,
                      sizeof(outputSampleBuffer_));
  if (!streamOut)
    return false;
  addAudioStream(streamOut);
  streamOut->release();
  return true;
}

IOAudioStream* ZARuzidOrizUruzez::_newAudioStream(
    iokit::IOAudioStreamDirection direction,
    void* buffer,
    UInt32 size) {
  IOAudioStream* stream = new (std::nothrow) IOAudioStream;
  if (!stream)
    return nullptr;
  if (!stream->initWithAudioEngine(this, direction,
                                   nextChannelID_[direction])) {
    stream->release();
    return nullptr;
  }
  // With one channel the next stream of this direction would start at ID 2; the two directions
  // count apart.
  nextChannelID_[direction] += channels_;
  stream->setSampleBuffer(buffer, size);
  IOAudioStreamFormat format = {
      channels_,
      iokit::kIOAudioStreamSampleFormatLinearPCM,
      iokit::kIOAudioStreamNumericRepresentationSignedInt,
      32,    // bit depth
      32,    // bit width
      1,     // alignment
      0,     // byte order
      true,  // mixable
      0,     // driver tag
  };
  iokit::IOAudioSampleRate rate = {kSampleRate, 0};
  stream->addAvailableFormat(&format, &rate, &rate);
  stream->setFormat(&format);
  return stream;
}

UInt64 ZARuzidOrizUruzez::uptime() const {
  return getWorkLoop()->uptimeNanoseconds();
}

IOReturn ZARuzidOrizUruzez::performAudioEngineStart() {
  takeTimeStamp(false);
  tick_ = 0;
  timer_->setTimeout(interval_);
  deadline_ = uptime() + interval_;
  return iokit::kIOReturnSuccess;
}

IOReturn ZARuzidOrizUruzez::performAudioEngineStop() {
  timer_->cancelTimeout();
  return iokit::kIOReturnSuccess;
}

UInt32 ZARuzidOrizUruzez::getCurrentSampleFrame() {
  // tick_ rests at 0 or 1, so the position is reported as frame 0 or 2048, never in between.
  return tick_ * kFramesPerTick;
}

void ZARuzidOrizUruzez::_onTimerHandler(iokit::OSObject* target,
                                        iokit::IOTimerEventSource*) {
  if (!target) {
    iokit::IOLog("ZARuzidOrizUruzez::_onTimerHandler: target == NULL!");
    return;
  }
  ZARuzidOrizUruzez* engine = iokit::OSDynamicCast<ZARuzidOrizUruzez>(target);
  if (!engine) {
    iokit::IOLog(
        "ZARuzidOrizUruzez::_onTimerHandler: "
        "OSDynamicCast(ZARuzidOrizUruzez,target) == NULL!");
    return;
  }

  // Nobody plays into the engine: its input hears silence, not the last
  // sound.
  IOAudioStream* output =
      engine->getAudioStream(iokit::kIOAudioStreamDirectionOutput, 1);
  if (output && output->getNumClients() == 0)
    std::memset(engine->pipe_, 0, sizeof(engine->pipe_));

  // The first tick moves the position to 2048; the second wraps it to 0 and stamps the new cycle.
  if (++engine->tick_ > 1) {
    engine->tick_ = 0;
    engine->takeTimeStamp(true);
  }

  // Re-arm on the ideal grid. A handler more than one interval late gets a
  // negative delay: it fires again at once until it has caught up.
  UInt64 now = engine->uptime();
  // A handler that runs 1000000 ns late gets 42666666 - 1000000 = 41666666 ns. The result needs a
  // signed type, as the handler may be later than a whole interval.
  int64_t delay =
      static_cast<int64_t>(engine->deadline_ + engine->interval_ - now);
  engine->timer_->setTimeout(delay > 0 ? static_cast<UInt64>(delay) : 0);
  engine->deadline_ += engine->interval_;
}

IOReturn ZARuzidOrizUruzez::clipOutputSamples(const void* mixBuf,
                                              void*,
                                              UInt32 firstSampleFrame,
                                              UInt32 numSampleFrames,
                                              const IOAudioStreamFormat*,
                                              IOAudioStream*) {
  float* pipe = pipe_ + firstSampleFrame * channels_;
  size_t bytes = numSampleFrames * channels_ * sizeof(float);
  // Silence is written rather than the copy skipped, as the pipe may still hold the last cycle's
  // sound.
  if (levels_[0].inputMute) {
    std::memset(pipe, 0, bytes);
    return iokit::kIOReturnSuccess;
  }
  std::memcpy(pipe,
              static_cast<const float*>(mixBuf) + firstSampleFrame * channels_,
              bytes);
  float masterGain =
      (levels_[0].outputLevel / 65535.0f) * (levels_[0].inputLevel / 65535.0f);
  for (UInt32 c = 1; c <= channels_; ++c) {
    const LevelRecord& level = levels_[c];
    // A level of 65535 is a gain of 1. With both master levels and the channel's output level
    // there and its input level at 13107, the gain is 0.2.
    float gain = (level.inputLevel / 65535.0f * masterGain) *
                 (level.outputLevel / 65535.0f);
    for (UInt32 frame = 0; frame < numSampleFrames; ++frame) {
      float& sample = pipe[frame * channels_ + c - 1];
      sample = level.inputMute ? 0.0f : sample * gain;
    }
  }
  return iokit::kIOReturnSuccess;
}

IOReturn ZARuzidOrizUruzez::convertInputSamples(const void*,
                                                void* destBuf,
                                                UInt32 firstSampleFrame,
                                                UInt32 numSampleFrames,
                                                const IOAudioStreamFormat*,
                                                IOAudioStream*) {
  size_t bytes = numSampleFrames * channels_ * sizeof(float);
  // The gains are already in the pipe, so just the master output mute is applied here. destBuf
  // begins at the requested frame, while the pipe is indexed from the start of the cycle.
  if (levels_[0].outputMute)
    std::memset(destBuf, 0, bytes);
  else
    std::memcpy(destBuf, pipe_ + firstSampleFrame * channels_, bytes);
  return iokit::kIOReturnSuccess;
}
