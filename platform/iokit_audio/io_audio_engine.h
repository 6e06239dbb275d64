// An audio engine: the part of a device that moves one set of streams
// through a ring buffer of sample frames. The driver subclass sets it up in
// initHardware, moves its position with time stamps and converts samples
// in clipOutputSamples and convertInputSamples; the family runs it while it
// has started clients (see IOAudioStream) and moves their blocks.
//
// Threads: setup runs in start(), on the host's thread. Engine start and
// stop, time stamps, the driver's timers, control changes and all I/O run
// on the engine's work loop, holding its gate. Names, streams and controls
// are fixed once the engine is active and may be read from any thread.
#ifndef PLATFORM_IOKIT_AUDIO_IO_AUDIO_ENGINE_H_
#define PLATFORM_IOKIT_AUDIO_IO_AUDIO_ENGINE_H_

#include <memory>
#include <string>
#include <vector>

#include "platform/iokit_audio/io_service.h"
#include "platform/iokit_audio/io_types.h"

namespace iokit {

class AudioEngineIO;
class IOAudioControl;
class IOAudioStream;
class IOWorkLoop;

class IOAudioEngine : public IOService {
 public:
  IOKIT_DECLARE_CLASS(IOAudioEngine);

  struct TimeStamp {
    UInt32 loopCount;    // times the buffer has wrapped since the start
    UInt64 nanoseconds;  // uptime of the buffer's start in that loop
  };

  IOAudioEngine();

  // Creates the engine's work loop on its provider's clock, then calls
  // initHardware.
  bool start(IOService* provider) override;
  // Drops every client and stops the engine.
  void stop(IOService* provider) override;
  virtual bool initHardware(IOService* provider);

  // For initHardware.
  IOWorkLoop* getWorkLoop() const { return workLoop_; }
  void setDescription(const char* description);
  void setNumSampleFramesPerBuffer(UInt32 frames);
  void setSampleRate(const IOAudioSampleRate* rate);
  // The engine keeps a reference to each stream and control it is given.
  IOReturn addAudioStream(IOAudioStream* stream);
  IOReturn addDefaultAudioControl(IOAudioControl* control);

  // The stream of `direction` whose channels include `channelID`, or null.
  IOAudioStream* getAudioStream(IOAudioStreamDirection direction,
                                UInt32 channelID) const;
  // Records that the buffer starts now, counting one more loop when asked.
  // Block positions are extrapolated from the last time stamp.
  void takeTimeStamp(bool incrementLoopCount = true);

  // The driver's operations. Start and stop run when the first client
  // starts and after the last one stops. Clip gets the mix of all output
  // clients in `mixBuf` (the whole mix buffer of 32-bit floats, by frame
  // index); convert writes the frames read at `firstSampleFrame` to the
  // start of `destBuf`. The family keeps firstSampleFrame + numSampleFrames
  // within the buffer.
  virtual UInt32 getCurrentSampleFrame();
  virtual IOReturn performAudioEngineStart();
  virtual IOReturn performAudioEngineStop();
  virtual IOReturn clipOutputSamples(const void* mixBuf,
                                     void* sampleBuf,
                                     UInt32 firstSampleFrame,
                                     UInt32 numSampleFrames,
                                     const IOAudioStreamFormat* streamFormat,
                                     IOAudioStream* audioStream);
  virtual IOReturn convertInputSamples(const void* sampleBuf,
                                       void* destBuf,
                                       UInt32 firstSampleFrame,
                                       UInt32 numSampleFrames,
                                       const IOAudioStreamFormat* streamFormat,
                                       IOAudioStream* audioStream);

  // For hosts.
  // "<class name>:<index on its device>", set when the device activates it.
  const std::string& getGlobalUniqueID() const { return globalUniqueID_; }
  const std::string& getDescription() const { return description_; }
  UInt32 getNumSampleFramesPerBuffer() const { return framesPerBuffer_; }
  const IOAudioSampleRate& getSampleRate() const { return sampleRate_; }
  const std::vector<IOAudioStream*>& getAudioStreams() const {
    return streams_;
  }
  const std::vector<IOAudioControl*>& getDefaultAudioControls() const {
    return controls_;
  }
  // On the work loop.
  TimeStamp getLastTimeStamp() const { return lastTimeStamp_; }
  // Frames per client block, 512 unless set: a divisor of the frames per
  // buffer, so that no block straddles the wrap. Any thread, while the
  // engine has no started client.
  IOReturn setClientBlockFrames(UInt32 frames);

 protected:
  ~IOAudioEngine() override;

 private:
  friend class AudioEngineIO;
  friend class IOAudioDevice;
  friend class IOAudioStream;

  // On the work loop, around a stream's client list changing.
  IOReturn clientWillStart();
  void clientDidStop();
  bool hasStartedClients() const;
  void stopAudioEngine();

  IOWorkLoop* workLoop_ = nullptr;
  std::unique_ptr<AudioEngineIO> io_;
  std::string globalUniqueID_;
  std::string description_;
  UInt32 framesPerBuffer_ = 0;
  IOAudioSampleRate sampleRate_ = {0, 0};
  std::vector<IOAudioStream*> streams_;
  std::vector<IOAudioControl*> controls_;
  // Guarded by the work loop's gate.
  bool running_ = false;
  TimeStamp lastTimeStamp_ = {0, 0};
};

}  // namespace iokit

#endif  // PLATFORM_IOKIT_AUDIO_IO_AUDIO_ENGINE_H_
