/*
 * Runs an engine from setup to teardown and switches it on and off as its streams gain and lose
 * clients. start creates the work loop, then the I/O object, then calls initHardware, which may
 * rely on the loop. Later, clientWillStart and clientDidStop bracket the running period, starting
 * and stopping the I/O object and the driver together. Those calls share running_ and the last
 * time stamp, which is why they belong on the work loop.
 */
#include "platform/iokit_audio/io_audio_engine.h"

#include "platform/iokit_audio/audio_engine_io.h"
#include "platform/iokit_audio/io_audio_control.h"
#include "platform/iokit_audio/io_audio_stream.h"
#include "platform/iokit_audio/io_work_loop.h"

namespace iokit {

IOKIT_DEFINE_CLASS(IOAudioEngine)

IOAudioEngine::IOAudioEngine() = default;

IOAudioEngine::~IOAudioEngine() {
  // The I/O object was built on this engine, so it goes while the streams and the work loop still
  // exist.
  io_.reset();
  for (IOAudioStream* stream : streams_) {
    // Others may still hold references to the stream, so its pointer back to this engine is
    // cleared before the release. The controls below are treated the same way.
    stream->engine_ = nullptr;
    stream->release();
  }
  for (IOAudioControl* control : controls_) {
    control->engine_ = nullptr;
    control->release();
  }
  if (workLoop_)
    workLoop_->release();
}

bool IOAudioEngine::start(IOService* provider) {
  // workLoop_ stays set until destruction, so a second start fails, even after a stop.
  if (workLoop_ || !IOService::start(provider))
    return false;
  workLoop_ = IOWorkLoop::workLoop(getClock());
  if (!workLoop_)
    return false;
  io_ = std::make_unique<AudioEngineIO>(this);
  if (!io_->valid())
    return false;
  return initHardware(provider);
}

void IOAudioEngine::stop(IOService* provider) {
  if (workLoop_) {
    // Clearing the clients and stopping happen in one action, so no other work on the loop sees an
    // engine running without clients.
    workLoop_->runAction([&] {
      for (IOAudioStream* stream : streams_)
        stream->clients_.clear();
      stopAudioEngine();
    });
  }
  IOService::stop(provider);
}

bool IOAudioEngine::initHardware(IOService*) {
  return true;
}

void IOAudioEngine::setDescription(const char* description) {
  description_ = description ? description : "";
}

void IOAudioEngine::setNumSampleFramesPerBuffer(UInt32 frames) {
  framesPerBuffer_ = frames;
}

void IOAudioEngine::setSampleRate(const IOAudioSampleRate* rate) {
  if (rate)
    sampleRate_ = *rate;
}

IOReturn IOAudioEngine::addAudioStream(IOAudioStream* stream) {
  if (!stream || stream->engine_ != this)
    return kIOReturnBadArgument;
  stream->retain();
  streams_.push_back(stream);
  return kIOReturnSuccess;
}

IOReturn IOAudioEngine::addDefaultAudioControl(IOAudioControl* control) {
  // A control that already has an engine is refused, so it cannot be added twice or shared between
  // engines.
  if (!control || control->engine_)
    return kIOReturnBadArgument;
  control->retain();
  control->engine_ = this;
  controls_.push_back(control);
  return kIOReturnSuccess;
}

IOAudioStream* IOAudioEngine::getAudioStream(IOAudioStreamDirection direction,
                                             UInt32 channelID) const {
  for (IOAudioStream* stream : streams_) {
    UInt32 first = stream->getStartingChannelID();
    // With first channel 1 and two channels, IDs 1 and 2 match and 3 does not, as 3 - 1 is not
    // below 2. Comparing the difference avoids a sum that could wrap around.
    if (stream->getDirection() == direction && channelID >= first &&
        channelID - first < stream->getFormat().numChannels)
      return stream;
  }
  return nullptr;
}

void IOAudioEngine::takeTimeStamp(bool incrementLoopCount) {
  // Before start has created io_ there may be no work loop to read the time from, so the call does
  // nothing.
  if (!io_)
    return;
  if (incrementLoopCount)
    ++lastTimeStamp_.loopCount;
  lastTimeStamp_.nanoseconds = workLoop_->uptimeNanoseconds();
  // Told last, so that the I/O object finds the new time stamp in place.
  io_->timeStampTaken();
}

UInt32 IOAudioEngine::getCurrentSampleFrame() {
  return 0;
}

IOReturn IOAudioEngine::performAudioEngineStart() {
  return kIOReturnSuccess;
}

IOReturn IOAudioEngine::performAudioEngineStop() {
  return kIOReturnSuccess;
}

IOReturn IOAudioEngine::clipOutputSamples(const void*,
                                          void*,
                                          UInt32,
                                          UInt32,
                                          const IOAudioStreamFormat*,
                                          IOAudioStream*) {
  return kIOReturnUnsupported;
}

IOReturn IOAudioEngine::convertInputSamples(const void*,
                                            void*,
                                            UInt32,
                                            UInt32,
                                            const IOAudioStreamFormat*,
                                            IOAudioStream*) {
  return kIOReturnUnsupported;
}

IOReturn IOAudioEngine::setClientBlockFrames(UInt32 frames) {
  if (!workLoop_)
    return kIOReturnNotReady;
  return workLoop_->runAction([&] { return io_->setBlockFrames(frames); });
}

bool IOAudioEngine::hasStartedClients() const {
  for (IOAudioStream* stream : streams_) {
    if (!stream->clients_.empty())
      return true;
  }
  return false;
}

IOReturn IOAudioEngine::clientWillStart() {
  if (running_)
    return kIOReturnSuccess;
  // Resets the loop count and gives block positions a starting point before the driver has taken
  // its first time stamp.
  lastTimeStamp_ = {0, workLoop_->uptimeNanoseconds()};
  // The I/O side starts before the driver, so a time stamp taken in performAudioEngineStart finds
  // it ready. If the driver then fails, it is stopped again.
  if (!io_->start())
    return kIOReturnNotReady;
  IOReturn result = performAudioEngineStart();
  if (result != kIOReturnSuccess) {
    io_->stop();
    return result;
  }
  // Set only once both sides have started, so after a failure the next client tries the whole
  // start again.
  running_ = true;
  return kIOReturnSuccess;
}

void IOAudioEngine::clientDidStop() {
  // The leaving client must already be off its stream's list, or it would count as started and
  // keep the engine running.
  if (!hasStartedClients())
    stopAudioEngine();
}

void IOAudioEngine::stopAudioEngine() {
  if (!running_)
    return;
  // The driver stops before the I/O object, the reverse of the start. Its result is not used, so
  // the I/O object stops even if the driver reports an error.
  performAudioEngineStop();
  io_->stop();
  running_ = false;
}

}  // namespace iokit
