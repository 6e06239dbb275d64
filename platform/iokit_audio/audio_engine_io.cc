/*
 * Steps through an engine's sample buffer block by block, driven by one timer that is set for the
 * moment the next block is due. Each new time stamp re-arms the timer, and its action processes
 * the blocks that have fallen due, then arms it for the following one. The next block is kept as a
 * running frame count that does not wrap; only the offset into the buffer is taken modulo its
 * size.
 */
#include "platform/iokit_audio/audio_engine_io.h"

#include <algorithm>

#include "platform/iokit_audio/io_audio_engine.h"
#include "platform/iokit_audio/io_audio_stream.h"
#include "platform/iokit_audio/io_timer_event_source.h"
#include "platform/iokit_audio/io_work_loop.h"

namespace iokit {

namespace {

constexpr UInt64 kNanosecondsPerSecond = 1000000000;

// The first `size` floats of `buffer`, zeroed; grows it when needed.
float* Zeroed(std::vector<float>& buffer, size_t size) {
  // The buffer never shrinks, so repeated blocks of the same size allocate nothing; floats beyond
  // `size` may hold old data.
  if (buffer.size() < size)
    buffer.resize(size);
  std::fill(buffer.begin(), buffer.begin() + size, 0.0f);
  return buffer.data();
}

}  // namespace

AudioEngineIO::AudioEngineIO(IOAudioEngine* engine) : engine_(engine) {
  timer_ = IOTimerEventSource::timerEventSource(engine, timerFired);
  // If the timer cannot be added, timer_ ends up null, which is what valid() reports and start()
  // refuses.
  if (timer_ &&
      engine->getWorkLoop()->addEventSource(timer_) != kIOReturnSuccess) {
    timer_->release();
    timer_ = nullptr;
  }
}

AudioEngineIO::~AudioEngineIO() {
  if (timer_) {
    engine_->getWorkLoop()->removeEventSource(timer_);
    timer_->release();
  }
}

bool AudioEngineIO::start() {
  UInt32 frames = engine_->getNumSampleFramesPerBuffer();
  // The buffer must be a whole number of blocks, so that no block wraps round its end: with blocks
  // of 512, 4096 frames are accepted and 1000 are not.
  if (!timer_ || frames == 0 || frames % blockFrames_ != 0 ||
      engine_->getSampleRate().whole == 0)
    return false;
  // One mix buffer for each stream, sized when first used. They are found by stream index, so the
  // list of streams must not grow while I/O is active.
  mix_.assign(engine_->getAudioStreams().size(), {});
  nextBlock_ = 0;
  // Must come before the call below, which returns at once while inactive.
  active_ = true;
  timeStampTaken();
  return true;
}

void AudioEngineIO::stop() {
  active_ = false;
  if (timer_)
    timer_->cancelTimeout();
}

void AudioEngineIO::timeStampTaken() {
  if (!active_)
    return;
  // No due time means that the next block ends beyond the current pass through the buffer; the
  // timer then rests until another time stamp arrives.
  std::optional<UInt64> due = dueTime(nextBlock_);
  if (due)
    timer_->wakeAtTime(*due);
  else
    timer_->cancelTimeout();
}

IOReturn AudioEngineIO::setBlockFrames(UInt32 frames) {
  UInt32 bufferFrames = engine_->getNumSampleFramesPerBuffer();
  if (frames == 0 || bufferFrames == 0 || bufferFrames % frames != 0)
    return kIOReturnBadArgument;
  // A change while running could leave nextBlock_ off the new grid: at 512, a block of 1024 would
  // no longer be aligned.
  if (active_)
    return kIOReturnNotReady;
  blockFrames_ = frames;
  return kIOReturnSuccess;
}

void AudioEngineIO::timerFired(OSObject* owner, IOTimerEventSource*) {
  static_cast<IOAudioEngine*>(owner)->io_->processDueBlocks();
}

std::optional<UInt64> AudioEngineIO::dueTime(UInt64 sampleTime) const {
  IOAudioEngine::TimeStamp stamp = engine_->getLastTimeStamp();
  UInt64 bufferFrames = engine_->getNumSampleFramesPerBuffer();
  UInt64 loopStart = stamp.loopCount * bufferFrames;
  UInt64 end = sampleTime + blockFrames_;
  // The block ended before the last stamp's pass began, so it is late; the stamp's own time makes
  // it due at once.
  if (end <= loopStart)
    return stamp.nanoseconds;
  UInt64 framesIntoLoop = end - loopStart;
  // Equality is allowed, since the last block of the buffer ends exactly where the pass does.
  if (framesIntoLoop > bufferFrames)
    return std::nullopt;
  UInt64 rate = engine_->getSampleRate().whole;
  // Rounded up, so that the timer does not fire before the block's end: 512 frames at 48000 per
  // second give 10666667 ns, not 10666666.
  return stamp.nanoseconds +
         (framesIntoLoop * kNanosecondsPerSecond + rate - 1) / rate;
}

void AudioEngineIO::processDueBlocks() {
  if (!active_)
    return;
  UInt64 now = engine_->getWorkLoop()->uptimeNanoseconds();
  std::optional<UInt64> due;
  // Catches up on several blocks after a late timer. `now` is read once, so a block that falls due
  // during the work is left to the timer armed below.
  while ((due = dueTime(nextBlock_)) && *due <= now) {
    processBlock(nextBlock_);
    nextBlock_ += blockFrames_;
  }
  if (due)
    timer_->wakeAtTime(*due);
}

void AudioEngineIO::processBlock(UInt64 sampleTime) {
  // Sample time 4608 in a buffer of 4096 frames lands at frame 512.
  UInt32 first =
      static_cast<UInt32>(sampleTime % engine_->getNumSampleFramesPerBuffer());
  UInt32 frames = blockFrames_;
  const std::vector<IOAudioStream*>& streams = engine_->getAudioStreams();

  for (size_t i = 0; i < streams.size(); ++i) {
    IOAudioStream* stream = streams[i];
    if (stream->getDirection() != kIOAudioStreamDirectionOutput ||
        stream->clients_.empty())
      continue;
    size_t channels = stream->getFormat().numChannels;
    size_t samples = frames * channels;
    // Spans the engine's whole buffer, as clipOutputSamples gets its start together with the first
    // frame to handle.
    if (mix_[i].size() < engine_->getNumSampleFramesPerBuffer() * channels)
      mix_[i].resize(engine_->getNumSampleFramesPerBuffer() * channels);
    float* mix = mix_[i].data() + first * channels;
    std::fill(mix, mix + samples, 0.0f);
    for (IOAudioStreamClient* client : stream->clients_) {
      // Each client starts from silence, so samples it leaves unwritten add nothing to the mix,
      // nor does the previous client's block.
      float* block = Zeroed(clientBlock_, samples);
      client->renderOutput(sampleTime, block, frames);
      for (size_t k = 0; k < samples; ++k)
        mix[k] += block[k];
    }
    engine_->clipOutputSamples(mix_[i].data(), stream->getSampleBuffer(), first,
                               frames, &stream->getFormat(), stream);
  }

  // A second pass over the streams, so that all output is clipped before any input is read,
  // whatever their order.
  for (IOAudioStream* stream : streams) {
    if (stream->getDirection() != kIOAudioStreamDirectionInput ||
        stream->clients_.empty())
      continue;
    // Holds this block alone, from index 0, while `first` is an offset into the sample buffer. It
    // is converted once for all of the stream's clients.
    float* block = Zeroed(block_, frames * stream->getFormat().numChannels);
    engine_->convertInputSamples(stream->getSampleBuffer(), block, first,
                                 frames, &stream->getFormat(), stream);
    for (IOAudioStreamClient* client : stream->clients_)
      client->receiveInput(sampleTime, block, frames);
  }
}

}  // namespace iokit
