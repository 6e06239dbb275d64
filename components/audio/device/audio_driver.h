// The host's audio device: it opens, starts, stops and closes the desktop's
// sound output and input, and hands every block the audio system asks for
// (render) or delivers (record) to one delegate, the audio component.
// Open, Close, Start and Stop run on the main run loop; the callbacks run on
// the audio system's threads, possibly at the same time as each other and
// as the main run loop, so a delegate's work must not block.
#ifndef COMPONENTS_AUDIO_DEVICE_AUDIO_DRIVER_H_
#define COMPONENTS_AUDIO_DEVICE_AUDIO_DRIVER_H_

#include "base/basictypes.h"

namespace component {

class AudioDriver {
 public:
  class Delegate {
   public:
    // Fill `bytes` bytes of output at device sample time `sampleTime`; the
    // buffer arrives zero-filled.
    virtual void audioDriverRenderCallback(AudioDriver* /*driver*/,
                                           void* /*buffer*/,
                                           int /*bytes*/,
                                           int64 /*sampleTime*/) {}
    // `bytes` bytes were recorded from device sample time `sampleTime` on.
    virtual void audioDriverRecordCallback(AudioDriver* /*driver*/,
                                           const void* /*buffer*/,
                                           int /*bytes*/,
                                           int64 /*sampleTime*/) {}

   protected:
    ~Delegate() = default;
  };

  bool Open() { return DoOpen(); }
  void Close() { DoClose(); }
  bool Start() { return DoStart(); }
  void Stop() { DoStop(); }

  // For the implementations' callbacks: forward to the delegate, if any.
  void RenderCallback(void* buffer, int bytes, int64 sampleTime) {
    if (delegate)
      delegate->audioDriverRenderCallback(this, buffer, bytes, sampleTime);
  }
  void RecordCallback(const void* buffer, int bytes, int64 sampleTime) {
    if (delegate)
      delegate->audioDriverRecordCallback(this, buffer, bytes, sampleTime);
  }

  // Not owned; the owner sets it directly.
  Delegate* delegate = nullptr;

 protected:
  ~AudioDriver() = default;

  virtual bool DoOpen() = 0;
  virtual void DoClose() = 0;
  virtual bool DoStart() = 0;
  virtual void DoStop() = 0;
};

}  // namespace component

#endif  // COMPONENTS_AUDIO_DEVICE_AUDIO_DRIVER_H_
