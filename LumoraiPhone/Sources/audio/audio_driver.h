// AudioDriver: the phone's sound input and output for the audio component.
// It sets the audio session up for playing and recording at once, opens the
// voice-processing (echo-cancelling) I/O unit, or the plain one, at 16-bit
// mono linear PCM, hands every recorded block to its delegate and lets the
// delegate fill every block to be played. It also switches the loudspeaker,
// mutes either direction, follows interruptions and reports route changes.
//
// One driver at a time: interruptions go to the one made last.
//
// Threads: everything is called on the main thread, where the session's
// listeners run too; the two buffer callbacks of the delegate run on the
// unit's I/O thread and see only the mute flags.
#ifndef LUMORAIPHONE_SOURCES_AUDIO_AUDIO_DRIVER_H_
#define LUMORAIPHONE_SOURCES_AUDIO_AUDIO_DRIVER_H_

#include <atomic>
#include <string>

#include "base/basictypes.h"
#include "platform/phone_audio/io_unit.h"
#include "platform/phone_audio/types.h"

class DictionaryValue;

namespace phone {

class AudioDriver;

class AudioDriverDelegate {
 public:
  // I/O thread. |buffer| (|size_bytes| bytes, zeroed) is to be filled with
  // the samples to play from sample time |timestamp|.
  virtual void audioDriverRenderBuffer(AudioDriver* driver,
                                       void* buffer,
                                       long size_bytes,
                                       int64 timestamp) = 0;
  // I/O thread. Recorded samples from sample time |timestamp|.
  virtual void audioDriverRecordBuffer(AudioDriver* driver,
                                       const void* buffer,
                                       long size_bytes,
                                       int64 timestamp) = 0;
  // Main thread.
  virtual void audioDriverRouteChanged(AudioDriver* driver) = 0;

 protected:
  virtual ~AudioDriverDelegate() = default;
};

class AudioDriver {
 public:
  // Sets the audio session up; the unit is opened only by start().
  AudioDriver();
  // Stops, deactivates and disposes of the unit.
  ~AudioDriver();
  AudioDriver(const AudioDriver&) = delete;
  AudioDriver& operator=(const AudioDriver&) = delete;

  // Opens a new unit (disposing of the one a stop kept), activates the
  // session and starts the unit. Does nothing while started.
  void start();
  void stop();

  bool openAudioDevice();
  // 0, or the status of the step that failed.
  phone_audio::OSStatus openVoiceIODevice();
  phone_audio::OSStatus openAudioIODevice();
  phone_audio::OSStatus initAudioSession();
  phone_audio::OSStatus startAudioSession();
  phone_audio::OSStatus stopAudioSession();
  phone_audio::OSStatus startAudioDevice();
  phone_audio::OSStatus stopAudioDevice();
  void disposeUnit(phone_audio::IOUnit* unit);

  bool hasInput();
  bool hasOutput() const { return true; }
  bool hasSpeaker() const { return true; }
  // Whether the sound goes to the loudspeaker (the route's name says so).
  bool speaker();
  void setSpeaker(bool speaker);

  bool muteInput() const { return muteInput_; }
  void setMuteInput(bool mute) { muteInput_ = mute; }
  bool muteOuput() const { return muteOutput_; }
  void setMuteOuput(bool mute) { muteOutput_ = mute; }
  bool voiceProcessing() const { return voiceProcessing_; }
  void setVoiceProcessing(bool on) { voiceProcessing_ = on; }
  double sampleRate() const { return sampleRate_; }
  void setSampleRate(double rate) { sampleRate_ = rate; }
  AudioDriverDelegate* delegate() const { return delegate_; }
  void setDelegate(AudioDriverDelegate* delegate) { delegate_ = delegate; }

 private:
  enum class OpenStep;

  void fillStreamBasicDescription(phone_audio::StreamFormat* format) const;
  // Opens a unit of |subtype| with the steps in |order|; |name| goes into
  // the texts of failed steps.
  phone_audio::OSStatus openDevice(uint32 subtype,
                                   const char* name,
                                   const OpenStep* order,
                                   size_t steps);
  phone_audio::OSStatus runOpenStep(OpenStep step, uint32 subtype);

  void interruption(uint32 state);
  void routeChanged(uint32 inID, const DictionaryValue& change);

  static void InterruptionListener(void* client, uint32 state);
  static void RouteChangeListener(void* client,
                                  uint32 inID,
                                  const DictionaryValue& change);
  static phone_audio::OSStatus RenderCallback(
      void* ref,
      const phone_audio::TimeStamp& time,
      uint32 bus,
      uint32 frames,
      component::AudioBufferList_t* data);
  static phone_audio::OSStatus RecordCallback(
      void* ref,
      const phone_audio::TimeStamp& time,
      uint32 bus,
      uint32 frames,
      component::AudioBufferList_t* data);

  phone_audio::IOUnit* audioUnit_ = nullptr;
  phone_audio::StreamFormat streamFormat_{};
  double sampleRate_ = 0;
  bool voiceProcessing_ = false;
  std::atomic<AudioDriverDelegate*> delegate_{nullptr};
  std::atomic<bool> muteInput_{false};
  std::atomic<bool> muteOutput_{false};
  // Between a start that got the unit running and the next stop; an
  // interruption's end restarts the unit only then.
  bool started_ = false;
};

// A status as the logs show it: a four-character code in single quotes when
// all four bytes are printable, else decimal when it lies within +-199999,
// else hexadecimal.
std::string FormatStatus(phone_audio::OSStatus status);

}  // namespace phone

#endif  // LUMORAIPHONE_SOURCES_AUDIO_AUDIO_DRIVER_H_
