// The clients' side of an engine's I/O, as the desktop's audio server runs
// it. Blocks of P frames, aligned in the buffer, fall due once the engine's
// position, extrapolated from its last time stamp, has passed their end.
// For each block the output clients' blocks are mixed and handed to the
// driver's clipOutputSamples (only when an output client is started), then
// the block is read back with convertInputSamples for the input clients.
// Everything runs on the engine's work loop; positions never run more than
// one buffer past the last time stamp, so I/O halts with the engine's clock.
#ifndef PLATFORM_IOKIT_AUDIO_AUDIO_ENGINE_IO_H_
#define PLATFORM_IOKIT_AUDIO_AUDIO_ENGINE_IO_H_

#include <optional>
#include <vector>

#include "platform/iokit_audio/io_types.h"

namespace iokit {

class IOAudioEngine;
class IOTimerEventSource;
class OSObject;

class AudioEngineIO {
 public:
  // Puts a timer on the engine's work loop, which must exist.
  explicit AudioEngineIO(IOAudioEngine* engine);
  ~AudioEngineIO();
  AudioEngineIO(const AudioEngineIO&) = delete;
  AudioEngineIO& operator=(const AudioEngineIO&) = delete;

  bool valid() const { return timer_ != nullptr; }

  // On the work loop. start() is false when the engine's buffer, rate or
  // block size cannot be used; blocks begin at sample time 0.
  bool start();
  void stop();
  void timeStampTaken();

  IOReturn setBlockFrames(UInt32 frames);

 private:
  static void timerFired(OSObject* owner, IOTimerEventSource* sender);

  // When the block starting at `sampleTime` is due; none while its end
  // lies beyond the buffer that the last time stamp began.
  std::optional<UInt64> dueTime(UInt64 sampleTime) const;
  void processDueBlocks();
  void processBlock(UInt64 sampleTime);

  IOAudioEngine* engine_;
  IOTimerEventSource* timer_ = nullptr;
  bool active_ = false;
  UInt32 blockFrames_ = 512;
  UInt64 nextBlock_ = 0;
  std::vector<std::vector<float>> mix_;  // by index in the engine's streams
  std::vector<float> block_;
  std::vector<float> clientBlock_;
};

}  // namespace iokit

#endif  // PLATFORM_IOKIT_AUDIO_AUDIO_ENGINE_IO_H_
