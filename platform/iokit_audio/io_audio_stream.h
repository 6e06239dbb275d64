// A stream of an engine: one direction, a range of channel IDs, a sample
// buffer, the formats it offers, and the clients that play into it (output)
// or record from it (input). Hosts start and stop clients from any thread;
// the engine runs while any of its streams has a started client.
#ifndef PLATFORM_IOKIT_AUDIO_IO_AUDIO_STREAM_H_
#define PLATFORM_IOKIT_AUDIO_IO_AUDIO_STREAM_H_

#include <vector>

#include "platform/iokit_audio/io_types.h"
#include "platform/iokit_audio/os_object.h"

namespace iokit {

class IOAudioEngine;

// A client of one stream. The family calls it on the engine's work loop,
// holding the gate, once per block while it is started; a callback must
// not start or stop clients. Blocks are `frameCount` frames of the stream's
// channels, interleaved, as 32-bit floats; `sampleTime` counts frames from
// the engine's start.
class IOAudioStreamClient {
 public:
  // Output streams: the block to play at `sampleTime`, written into
  // `frames`, which is zeroed on entry.
  virtual void renderOutput(UInt64 sampleTime,
                            float* frames,
                            UInt32 frameCount);
  // Input streams: the block recorded at `sampleTime`, valid for the call.
  virtual void receiveInput(UInt64 sampleTime,
                            const float* frames,
                            UInt32 frameCount);

 protected:
  virtual ~IOAudioStreamClient() = default;
};

class IOAudioStream : public OSObject {
 public:
  IOKIT_DECLARE_CLASS(IOAudioStream);

  struct AvailableFormat {
    IOAudioStreamFormat format;
    IOAudioSampleRate minRate;
    IOAudioSampleRate maxRate;
  };

  // The engine is not retained; it owns its streams.
  bool initWithAudioEngine(IOAudioEngine* engine,
                           IOAudioStreamDirection direction,
                           UInt32 startChannelID);
  void setSampleBuffer(void* buffer, UInt32 size);
  void addAvailableFormat(const IOAudioStreamFormat* format,
                          const IOAudioSampleRate* minRate,
                          const IOAudioSampleRate* maxRate);
  // kIOReturnBadArgument unless the format is one of the available ones.
  IOReturn setFormat(const IOAudioStreamFormat* format);

  IOAudioStreamDirection getDirection() const { return direction_; }
  UInt32 getStartingChannelID() const { return startChannelID_; }
  const IOAudioStreamFormat& getFormat() const { return format_; }
  const std::vector<AvailableFormat>& getAvailableFormats() const {
    return availableFormats_;
  }
  void* getSampleBuffer() const { return sampleBuffer_; }
  UInt32 getSampleBufferSize() const { return sampleBufferSize_; }

  // Started clients; on the engine's work loop.
  UInt32 getNumClients() const;

  // Any thread, once the engine is active on its device. The first client
  // of the engine starts it (a failure to start is returned); a client gets
  // blocks from the next one on. kIOReturnBadArgument for a client that is
  // already started, or not.
  IOReturn startClient(IOAudioStreamClient* client);
  // Once this returns, the client is called no more; the engine stops with
  // its last client.
  IOReturn stopClient(IOAudioStreamClient* client);

 private:
  friend class AudioEngineIO;
  friend class IOAudioEngine;

  IOAudioEngine* engine_ = nullptr;
  IOAudioStreamDirection direction_ = kIOAudioStreamDirectionOutput;
  UInt32 startChannelID_ = 0;
  void* sampleBuffer_ = nullptr;
  UInt32 sampleBufferSize_ = 0;
  std::vector<AvailableFormat> availableFormats_;
  IOAudioStreamFormat format_ = {};
  std::vector<IOAudioStreamClient*> clients_;  // guarded by the engine's gate
};

}  // namespace iokit

#endif  // PLATFORM_IOKIT_AUDIO_IO_AUDIO_STREAM_H_
