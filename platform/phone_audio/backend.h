// Backend: the phone's sound hardware as the session and the I/O units see
// it. Its microphone is a generated tone (440 Hz at a quarter of full scale
// until told otherwise), that tone in bursts that mark the clock's seconds,
// or a WAV file played in a loop; what the loudspeaker plays can be written
// to a WAV file, with the clock time of each block beside it. Its units tick
// every 20 ms of real time on their own threads, or, on the manual clock, only
// when a test calls Tick. Tests also script it: failures of single steps, route
// changes, interruptions.
//
// One backend is installed while it lives (Current()); the program makes one
// at start-up, each test its own. Configuration, scripts and Tick run on the
// main thread; the units call in from their I/O threads.
#ifndef PLATFORM_PHONE_AUDIO_BACKEND_H_
#define PLATFORM_PHONE_AUDIO_BACKEND_H_

#include <array>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "components/audio/sound_marks.h"
#include "components/audio/wav_file.h"
#include "platform/phone_audio/audio_session.h"
#include "platform/phone_audio/types.h"

namespace phone_audio {

class IOUnit;

class Backend {
 public:
  enum class Clock { kManual, kRealTime };

  // The steps a script can make fail.
  enum class Step {
    kSessionInitialize,
    kSessionSetCategory,
    kSessionAddPropertyListener,
    kSessionSetPreferredIOBufferDuration,
    kSessionSetActive,
    kSessionGetRouteName,
    kUnitNew,
    kUnitEnableInput,
    kUnitEnableOutput,
    // The client format of bus 1 (recording) and of bus 0 (playing).
    kUnitSetInputFormat,
    kUnitSetOutputFormat,
    kUnitInitialize,
    kUnitSetRenderCallback,
    kUnitSetInputCallback,
    kUnitRender,
    kUnitStart,
    kUnitStop,
    kUnitDispose,
    kCount,
  };

  static constexpr double kSampleRate = 8000;
  static constexpr uint32 kTickFrames = 160;
  // The route before any change, and the one the loudspeaker override sets.
  static constexpr char kDefaultRoute[] = "ReceiverAndMicrophone";
  static constexpr char kSpeakerRoute[] = "Speaker";

  explicit Backend(Clock clock);
  // Stops and frees the units still open.
  ~Backend();
  Backend(const Backend&) = delete;
  Backend& operator=(const Backend&) = delete;

  // The installed backend, or null. Any thread.
  static Backend* Current();

  Clock clock() const { return clock_; }

  // The microphone; the next tick uses it.
  void SetMicrophoneTone(double frequency, double amplitude);
  // The tone in bursts that start on each whole second of the monotonic
  // clock (components/audio/sound_marks.h): each tick takes the 20 ms of
  // sound before its own time on that clock.
  void SetMicrophoneMarks(double frequency, double amplitude);
  // A 16-bit PCM file of any rate and channel count, mixed to mono and
  // resampled to 8 kHz. False, with the reason, when it cannot be used.
  bool SetMicrophoneWav(const std::string& path, std::string* error);
  // Everything the loudspeaker plays from now on goes to |path| (8 kHz
  // mono); false when it cannot be created.
  bool SetSpeakerWav(const std::string& path);
  // With a loudspeaker file, the monotonic clock time at which each block it
  // gets from now on starts to play, a line per block in |path|
  // (component::SoundBlockTimesWriter); false when it cannot be created.
  bool SetSpeakerTimes(const std::string& path);

  // Every call of |step| answers |status| until it is set to kNoErr.
  void FailStep(Step step, OSStatus status);
  // The route becomes |route| (none: no route), the loudspeaker override
  // ends, and the route listeners are told |reason|.
  void ChangeRoute(const std::optional<std::string>& route, int32 reason);
  void SetInputAvailable(bool available);
  // As the system does: the session goes inactive and the running units
  // stop before the listener hears of it.
  void BeginInterruption();
  void EndInterruption();

  // Manual clock: one tick of every running unit, on the calling thread.
  void Tick();

  // What the session was told, and the units there are.
  uint32 category() const;
  float preferred_io_buffer_duration() const;
  bool session_active() const;
  int live_units() const;
  int running_units() const;

  // The side of the session (audio_session.h) and of the units (io_unit.h);
  // callers use those.
  OSStatus SessionInitialize(InterruptionListener listener, void* client);
  OSStatus SessionSetCategory(uint32 category);
  OSStatus SessionAddPropertyListener(uint32 property,
                                      PropertyListener listener,
                                      void* client);
  OSStatus SessionRemovePropertyListener(uint32 property,
                                         PropertyListener listener,
                                         void* client);
  OSStatus SessionSetPreferredIOBufferDuration(float seconds);
  OSStatus SessionSetActive(bool active);
  OSStatus SessionGetRouteName(std::optional<std::string>* name);
  OSStatus SessionOverrideRoute(uint32 override_route);
  OSStatus SessionGetInputAvailable(uint32* available);

  // The scripted status of |step|. Any thread.
  OSStatus Failure(Step step) const;
  IOUnit* AddUnit(std::unique_ptr<IOUnit> unit);
  void RemoveUnit(IOUnit* unit);
  // The next |frames| microphone frames. I/O threads.
  void Capture(int16* samples, uint32 frames);
  // Frames the loudspeaker plays. I/O threads.
  void Play(const int16* samples, uint32 frames);

 private:
  struct Listener {
    uint32 property;
    PropertyListener listener;
    void* client;
  };

  void SetTone(double frequency, double amplitude, bool marks);
  // Under state_lock_.
  std::optional<std::string> RouteLocked() const;
  OSStatus CheckSessionLocked(Step step) const;
  // Sets a session value unless the session is not initialized or |step|
  // fails.
  template <typename T>
  OSStatus SetSessionValue(Step step, T* field, T value);
  // Tell the route-change or interruption listeners; no lock held, so a
  // listener may call back into the session.
  void NotifyRouteChange(int32 reason);
  void NotifyInterruption(uint32 state);

  const Clock clock_;

  mutable std::mutex state_lock_;
  std::array<OSStatus, static_cast<size_t>(Step::kCount)> failures_{};
  bool initialized_ = false;
  InterruptionListener interruption_listener_ = nullptr;
  void* interruption_client_ = nullptr;
  std::vector<Listener> listeners_;
  uint32 category_ = 0;
  float preferred_io_buffer_duration_ = 0;
  bool active_ = false;
  std::optional<std::string> route_{kDefaultRoute};
  bool speaker_override_ = false;
  bool input_available_ = true;

  // Held through a manual tick, so that a unit is not freed under it.
  mutable std::mutex units_lock_;
  std::vector<std::unique_ptr<IOUnit>> units_;

  std::mutex media_lock_;
  std::vector<int16> microphone_wav_;
  size_t microphone_position_ = 0;
  double tone_frequency_ = 440;
  double tone_amplitude_ = 0.25;
  uint64 tone_frame_ = 0;
  std::optional<component::SoundMarkSource> tone_marks_;
  component::WavWriter speaker_;
  uint64 speaker_frames_ = 0;
  component::SoundBlockTimesWriter speaker_times_;
};

}  // namespace phone_audio

#endif  // PLATFORM_PHONE_AUDIO_BACKEND_H_
