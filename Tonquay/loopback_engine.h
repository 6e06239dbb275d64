// ZARuzidOrizUruzez, one loop-back engine of the Tonquay device: mono
// 48 kHz, where what clients play into the output stream comes back on the
// input stream through the pipe, at the same frame index of the same
// 4096-frame cycle, with the levels and mutes of its controls applied.
// A timer on the engine's work loop moves the position in half-buffer
// steps. Everything here runs on that work loop, except the setup that
// makeAudioEngines and the family's start do on the host's thread.
#ifndef TONQUAY_LOOPBACK_ENGINE_H_
#define TONQUAY_LOOPBACK_ENGINE_H_

#include "platform/iokit_audio/io_audio_control.h"
#include "platform/iokit_audio/io_audio_engine.h"
#include "platform/iokit_audio/io_audio_stream.h"
#include "platform/iokit_audio/io_timer_event_source.h"
#include "platform/iokit_audio/io_types.h"

class ZARuzidOrizUruzez : public iokit::IOAudioEngine {
 public:
  IOKIT_DECLARE_CLASS(ZARuzidOrizUruzez);

  ZARuzidOrizUruzez();

  using iokit::IOAudioEngine::init;
  // False for 0 channels and for more than the level records and the pipe
  // can hold (2). `description` is not copied.
  virtual bool init(iokit::OSDictionary* properties,
                    iokit::UInt32 channels,
                    const char* description);
  bool initHardware(iokit::IOService* provider) override;

  iokit::UInt32 getCurrentSampleFrame() override;
  iokit::IOReturn performAudioEngineStart() override;
  iokit::IOReturn performAudioEngineStop() override;
  iokit::IOReturn clipOutputSamples(
      const void* mixBuf,
      void* sampleBuf,
      iokit::UInt32 firstSampleFrame,
      iokit::UInt32 numSampleFrames,
      const iokit::IOAudioStreamFormat* streamFormat,
      iokit::IOAudioStream* audioStream) override;
  iokit::IOReturn convertInputSamples(
      const void* sampleBuf,
      void* destBuf,
      iokit::UInt32 firstSampleFrame,
      iokit::UInt32 numSampleFrames,
      const iokit::IOAudioStreamFormat* streamFormat,
      iokit::IOAudioStream* audioStream) override;

  // Resets the level records and creates the volume controls of each
  // channel and the two mutes; false at the first control that fails.
  bool makeControls();

  // The value-change handler of every control: 0xE00002C2 when `target` is
  // not an engine of this class.
  static iokit::IOReturn adapterHandler(iokit::IOService* target,
                                        iokit::IOAudioControl* control,
                                        iokit::SInt32 oldValue,
                                        iokit::SInt32 newValue);
  // The clock, every 2048 frames; logs and stops on a bad target.
  static void _onTimerHandler(iokit::OSObject* target,
                              iokit::IOTimerEventSource* sender);

 protected:
  ~ZARuzidOrizUruzez() override;

 private:
  struct LevelRecord {
    iokit::SInt32 outputLevel;
    bool outputMute;
    bool inputMute;
    iokit::SInt32 inputLevel;
  };

  static constexpr iokit::UInt32 kMaxChannels = 2;
  static constexpr iokit::UInt32 kBufferBytes = 32768;

  bool _makeAudioStreams();
  iokit::IOAudioStream* _newAudioStream(iokit::IOAudioStreamDirection direction,
                                        void* buffer,
                                        iokit::UInt32 size);
  iokit::UInt64 uptime() const;

  bool _makeVolumeControl(iokit::UInt32 channel,
                          iokit::SInt32 initialValue,
                          iokit::UInt32 usage,
                          iokit::IOAudioControl::IntValueChangeHandler handler);
  bool _makeMuteControl(iokit::UInt32 channel,
                        bool initialState,
                        iokit::UInt32 usage,
                        iokit::IOAudioControl::IntValueChangeHandler handler);
  // Hands a new control (or null) to the engine with `handler`; false for
  // null.
  bool addControl(iokit::IOAudioControl* control,
                  iokit::IOAudioControl::IntValueChangeHandler handler);
  iokit::IOReturn _onChangeLevel(iokit::IOAudioControl* control,
                                 iokit::SInt32 oldValue,
                                 iokit::SInt32 newValue);
  iokit::IOReturn _onChangeMute(iokit::IOAudioControl* control,
                                iokit::SInt32 oldValue,
                                iokit::SInt32 newValue);
  void _initParamChannels(iokit::UInt32 count);
  // Stores `value` in the output or input field of the record of the
  // control's channel, by the control's usage.
  template <typename Field>
  iokit::IOReturn storeByUsage(iokit::IOAudioControl* control,
                               Field LevelRecord::*output,
                               Field LevelRecord::*input,
                               Field value);

  const char* description_ = nullptr;
  iokit::UInt8 inputSampleBuffer_[kBufferBytes] = {};
  iokit::UInt8 outputSampleBuffer_[kBufferBytes] = {};
  // Frames interleaved by channel: 4096 frames of up to two channels.
  float pipe_[kBufferBytes / sizeof(float)] = {};
  iokit::IOTimerEventSource* timer_ = nullptr;
  iokit::UInt64 interval_ = 0;
  iokit::UInt64 deadline_ = 0;
  iokit::UInt32 tick_ = 0;
  iokit::UInt32 channels_ = 0;
  LevelRecord levels_[kMaxChannels + 1];
  iokit::UInt32 nextChannelID_[2] = {0, 0};  // by direction
};

#endif  // TONQUAY_LOOPBACK_ENGINE_H_
