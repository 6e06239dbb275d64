/*
 * Holds the state behind the session and the I/O units in three groups, each under its own lock:
 * session state, the list of units, and the microphone and loudspeaker media. Session calls check
 * initialization and scripted failures before they change anything, and listeners are called after
 * the locks are released. Units draw sound through Capture and deliver it through Play. No method
 * here holds two of these locks at once, which rules out a deadlock by lock order among them.
 */
#include "platform/phone_audio/backend.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <numbers>
#include <utility>

#include "base/logging.h"
#include "base/time.h"
#include "base/values.h"
#include "components/audio/audio_resampler.h"
#include "platform/phone_audio/clocked_unit.h"

namespace phone_audio {

namespace {

// Atomic because any thread may ask for the installed backend while the main thread installs or
// removes it.
std::atomic<Backend*> g_current{nullptr};

// Mono at the hardware rate.
bool ToHardwareFormat(const component::WavAudio& wav,
                      std::vector<int16>* samples) {
  std::vector<int16> mono(wav.samples.size() / wav.channels);
  for (size_t frame = 0; frame < mono.size(); ++frame) {
    int sum = 0;
    for (uint32 c = 0; c < wav.channels; ++c)
      sum += wav.samples[frame * wav.channels + c];
    // The cast keeps the division signed; dividing by the uint32 directly would turn a negative
    // sum into a huge number. Stereo samples -100 and -50 sum to -150 and give -75. The mean of
    // int16 values fits int16 again.
    mono[frame] = static_cast<int16>(sum / static_cast<int>(wav.channels));
  }
  if (wav.sample_rate == Backend::kSampleRate) {
    *samples = std::move(mono);
    return true;
  }
  component::AudioResampler resampler(wav.sample_rate, Backend::kSampleRate);
  // The resampler counts in bytes, two per sample, hence the doubling here and the halving of its
  // size below.
  if (!resampler.Convert(mono.data(), static_cast<int>(mono.size() * 2)))
    return false;
  const int16* out = static_cast<const int16*>(resampler.data());
  samples->assign(out, out + resampler.size() / 2);
  return true;
}

}  // namespace

Backend::Backend(Clock clock) : clock_(clock) {
  Backend* expected = nullptr;
  // Installs this backend only if none is installed; a second one alive at the same time ends the
  // program.
  CHECK(g_current.compare_exchange_strong(expected, this));
}

Backend::~Backend() {
  {
    // Units go first, while the backend is still installed and the locks and files that their I/O
    // threads use still exist.
    std::lock_guard<std::mutex> lock(units_lock_);
    units_.clear();
  }
  Backend* expected = this;
  g_current.compare_exchange_strong(expected, nullptr);
}

// static
Backend* Backend::Current() {
  return g_current;
}

void Backend::SetMicrophoneTone(double frequency, double amplitude) {
  SetTone(frequency, amplitude, false);
}

void Backend::SetMicrophoneMarks(double frequency, double amplitude) {
  SetTone(frequency, amplitude, true);
}

// Capture prefers a WAV file to marks and marks to the plain tone, so both of the former are
// cleared for the new tone to be heard.
void Backend::SetTone(double frequency, double amplitude, bool marks) {
  std::lock_guard<std::mutex> lock(media_lock_);
  microphone_wav_.clear();
  tone_frequency_ = frequency;
  // With at most 1.0 the largest sample is 32767, which still fits int16.
  tone_amplitude_ = std::clamp(amplitude, 0.0, 1.0);
  tone_marks_.reset();
  if (marks)
    tone_marks_.emplace(tone_frequency_, tone_amplitude_);
}

bool Backend::SetMicrophoneWav(const std::string& path, std::string* error) {
  component::WavAudio wav;
  if (!component::ReadWavFile(path, &wav, error))
    return false;
  std::vector<int16> samples;
  if (!ToHardwareFormat(wav, &samples) || samples.empty()) {
    *error = path + ": no sound to play";
    return false;
  }
  // Reading and converting are done before the lock is taken, so a long file does not hold up the
  // I/O threads. A failure above leaves the previous microphone in place.
  std::lock_guard<std::mutex> lock(media_lock_);
  microphone_wav_ = std::move(samples);
  microphone_position_ = 0;
  return true;
}

bool Backend::SetSpeakerWav(const std::string& path) {
  std::lock_guard<std::mutex> lock(media_lock_);
  // Block times are given as positions in the file, so a new file counts from 0.
  speaker_frames_ = 0;
  return speaker_.Open(path, kSampleRate, 1);
}

// The frame count is left alone, so times begun midway still match positions in the loudspeaker's
// file.
bool Backend::SetSpeakerTimes(const std::string& path) {
  std::lock_guard<std::mutex> lock(media_lock_);
  return speaker_times_.Open(path);
}

void Backend::FailStep(Step step, OSStatus status) {
  std::lock_guard<std::mutex> lock(state_lock_);
  failures_[static_cast<size_t>(step)] = status;
}

void Backend::ChangeRoute(const std::optional<std::string>& route,
                          int32 reason) {
  {
    std::lock_guard<std::mutex> lock(state_lock_);
    route_ = route;
    speaker_override_ = false;
  }
  // Called after the lock is released, because it takes state_lock_ itself and std::mutex cannot
  // be locked twice by one thread. Unlike an override, this reports even a route equal to the old
  // one.
  NotifyRouteChange(reason);
}

void Backend::SetInputAvailable(bool available) {
  std::lock_guard<std::mutex> lock(state_lock_);
  input_available_ = available;
}

// The order is the contract: inactive first, then the units halted, then the listener told, so a
// listener that asks finds the session inactive.
void Backend::BeginInterruption() {
  {
    std::lock_guard<std::mutex> lock(state_lock_);
    active_ = false;
  }
  {
    std::lock_guard<std::mutex> lock(units_lock_);
    for (const auto& unit : units_)
      unit->Halt();
  }
  NotifyInterruption(kAudioSessionBeginInterruption);
}

void Backend::EndInterruption() {
  NotifyInterruption(kAudioSessionEndInterruption);
}

void Backend::Tick() {
  CHECK(clock_ == Clock::kManual);
  // Held for the whole tick, so code that a tick runs on this thread must not add, remove or count
  // units: that would lock units_lock_ again.
  std::lock_guard<std::mutex> lock(units_lock_);
  for (const auto& unit : units_)
    unit->Tick();
}

uint32 Backend::category() const {
  std::lock_guard<std::mutex> lock(state_lock_);
  return category_;
}

float Backend::preferred_io_buffer_duration() const {
  std::lock_guard<std::mutex> lock(state_lock_);
  return preferred_io_buffer_duration_;
}

bool Backend::session_active() const {
  std::lock_guard<std::mutex> lock(state_lock_);
  return active_;
}

int Backend::live_units() const {
  std::lock_guard<std::mutex> lock(units_lock_);
  return static_cast<int>(units_.size());
}

int Backend::running_units() const {
  std::lock_guard<std::mutex> lock(units_lock_);
  return static_cast<int>(
      std::count_if(units_.begin(), units_.end(),
                    [](const auto& unit) { return unit->running(); }));
}

// A missing initialization outranks a scripted failure. Zero means that the step may go on.
OSStatus Backend::CheckSessionLocked(Step step) const {
  if (!initialized_)
    return kSessionNotInitialized;
  return failures_[static_cast<size_t>(step)];
}

// Cannot use CheckSessionLocked, which would refuse a session not yet initialized. A scripted
// failure leaves the session uninitialized, so a later call can still succeed.
OSStatus Backend::SessionInitialize(InterruptionListener listener,
                                    void* client) {
  std::lock_guard<std::mutex> lock(state_lock_);
  if (initialized_)
    return kSessionAlreadyInitialized;
  if (OSStatus status =
          failures_[static_cast<size_t>(Step::kSessionInitialize)])
    return status;
  initialized_ = true;
  interruption_listener_ = listener;
  interruption_client_ = client;
  return kNoErr;
}

// The field is written only after both checks pass, so a failed call keeps the old value.
template <typename T>
OSStatus Backend::SetSessionValue(Step step, T* field, T value) {
  std::lock_guard<std::mutex> lock(state_lock_);
  if (OSStatus status = CheckSessionLocked(step))
    return status;
  *field = value;
  return kNoErr;
}

OSStatus Backend::SessionSetCategory(uint32 category) {
  return SetSessionValue(Step::kSessionSetCategory, &category_, category);
}

OSStatus Backend::SessionAddPropertyListener(uint32 property,
                                             PropertyListener listener,
                                             void* client) {
  std::lock_guard<std::mutex> lock(state_lock_);
  if (OSStatus status = CheckSessionLocked(Step::kSessionAddPropertyListener))
    return status;
  if (!listener)
    return kParamErr;
  // Duplicates are kept, and a listener registered twice is called twice per change.
  listeners_.push_back({property, listener, client});
  return kNoErr;
}

OSStatus Backend::SessionRemovePropertyListener(uint32 property,
                                                PropertyListener listener,
                                                void* client) {
  std::lock_guard<std::mutex> lock(state_lock_);
  if (!initialized_)
    return kSessionNotInitialized;
  // All three values must match, so the same function registered with another client stays.
  // Finding no match is still a success.
  std::erase_if(listeners_, [&](const Listener& l) {
    return l.property == property && l.listener == listener &&
           l.client == client;
  });
  return kNoErr;
}

OSStatus Backend::SessionSetPreferredIOBufferDuration(float seconds) {
  return SetSessionValue(Step::kSessionSetPreferredIOBufferDuration,
                         &preferred_io_buffer_duration_, seconds);
}

OSStatus Backend::SessionSetActive(bool active) {
  return SetSessionValue(Step::kSessionSetActive, &active_, active);
}

// The override hides route_ without changing it, so the earlier route returns when the override
// ends.
std::optional<std::string> Backend::RouteLocked() const {
  return speaker_override_ ? std::optional<std::string>(kSpeakerRoute) : route_;
}

OSStatus Backend::SessionGetRouteName(std::optional<std::string>* name) {
  std::lock_guard<std::mutex> lock(state_lock_);
  if (OSStatus status = CheckSessionLocked(Step::kSessionGetRouteName))
    return status;
  *name = RouteLocked();
  return kNoErr;
}

OSStatus Backend::SessionOverrideRoute(uint32 override_route) {
  if (override_route != kAudioSessionOverrideAudioRoute_None &&
      override_route != kAudioSessionOverrideAudioRoute_Speaker) {
    return kParamErr;
  }
  bool changed;
  {
    std::lock_guard<std::mutex> lock(state_lock_);
    if (!initialized_)
      return kSessionNotInitialized;
    // Compares the route as callers see it, not the flag. If ChangeRoute has already set
    // "Speaker", turning the override on changes nothing visible and is not reported.
    const std::optional<std::string> before = RouteLocked();
    speaker_override_ =
        override_route == kAudioSessionOverrideAudioRoute_Speaker;
    changed = RouteLocked() != before;
  }
  if (changed)
    NotifyRouteChange(kRouteChangeReasonOverride);
  return kNoErr;
}

OSStatus Backend::SessionGetInputAvailable(uint32* available) {
  std::lock_guard<std::mutex> lock(state_lock_);
  if (!initialized_)
    return kSessionNotInitialized;
  *available = input_available_ ? 1 : 0;
  return kNoErr;
}

void Backend::NotifyRouteChange(int32 reason) {
  // Works on a copy, so a listener may add or remove registrations without disturbing this loop;
  // such changes count from the next report.
  std::vector<Listener> listeners;
  {
    std::lock_guard<std::mutex> lock(state_lock_);
    for (const Listener& l : listeners_) {
      if (l.property == kAudioSessionProperty_AudioRouteChange)
        listeners.push_back(l);
    }
  }
  DictionaryValue change;
  change.SetInteger(kRouteChangeReasonKey, reason);
  for (const Listener& l : listeners)
    l.listener(l.client, kAudioSessionProperty_AudioRouteChange, change);
}

// The listener and its client are read together under the lock, then called without it. Null is
// allowed and means that nobody is told.
void Backend::NotifyInterruption(uint32 state) {
  InterruptionListener listener;
  void* client;
  {
    std::lock_guard<std::mutex> lock(state_lock_);
    listener = interruption_listener_;
    client = interruption_client_;
  }
  if (listener)
    listener(client, state);
}

// Gives the scripted status whether or not the session is initialized, unlike CheckSessionLocked.
OSStatus Backend::Failure(Step step) const {
  std::lock_guard<std::mutex> lock(state_lock_);
  return failures_[static_cast<size_t>(step)];
}

IOUnit* Backend::AddUnit(std::unique_ptr<IOUnit> unit) {
  std::lock_guard<std::mutex> lock(units_lock_);
  units_.push_back(std::move(unit));
  // The vector holds pointers, so this address stays valid when the vector grows, until RemoveUnit
  // or the backend's destructor frees the unit.
  return units_.back().get();
}

void Backend::RemoveUnit(IOUnit* unit) {
  // Declared outside the block so that the unit is destroyed after units_lock_ is released; its
  // destructor then does not run under the lock. A pointer that is not in the list is ignored.
  std::unique_ptr<IOUnit> removed;
  {
    std::lock_guard<std::mutex> lock(units_lock_);
    auto it = std::find_if(units_.begin(), units_.end(),
                           [unit](const auto& u) { return u.get() == unit; });
    if (it == units_.end())
      return;
    removed = std::move(*it);
    units_.erase(it);
  }
}

void Backend::Capture(int16* samples, uint32 frames) {
  std::lock_guard<std::mutex> lock(media_lock_);
  if (!microphone_wav_.empty()) {
    for (uint32 i = 0; i < frames; ++i) {
      samples[i] = microphone_wav_[microphone_position_];
      // Wraps within a block: with a file of 100 samples, a block of 160 frames from position 0
      // plays it once and ends at position 60.
      microphone_position_ =
          (microphone_position_ + 1) % microphone_wav_.size();
    }
    return;
  }
  if (tone_marks_) {
    // The length of the block in time: 160 frames at 8000 Hz are 20000 microseconds. Subtracting
    // it from now gives the time of the block's first sample.
    const auto block_microseconds =
        static_cast<int64>(frames * 1000000 / kSampleRate);
    tone_marks_->Fill(
        samples, frames, kSampleRate,
        base::TimeTicks::Now().microseconds() - block_microseconds);
    return;
  }
  const double step = 2 * std::numbers::pi * tone_frequency_ / kSampleRate;
  for (uint32 i = 0; i < frames; ++i) {
    samples[i] = static_cast<int16>(
        std::lround(tone_amplitude_ * 32767 *
                    std::sin(step * static_cast<double>(tone_frame_ + i))));
  }
  // Carried from block to block so that the sine goes on where it stopped; restarting at 0 could
  // make a click at each block's edge.
  tone_frame_ += frames;
}

void Backend::Play(const int16* samples, uint32 frames) {
  // The position, time and samples of a block are handled under one lock, so blocks from different
  // threads cannot mix.
  std::lock_guard<std::mutex> lock(media_lock_);
  if (!speaker_.is_open())
    return;
  // The block starts to play now.
  if (speaker_times_.is_open() &&
      !speaker_times_.Append(
          {speaker_frames_, base::TimeTicks::Now().microseconds()})) {
    // Losing the times does not stop the sound file, which goes on below.
    LOG(ERROR) << "Cannot write the loudspeaker's block times; they stop";
    speaker_times_.Close();
  }
  if (!speaker_.Append(samples, frames)) {
    LOG(ERROR) << "Cannot write the loudspeaker's file; it is closed";
    speaker_.Close();
  }
  // Advanced after the time was noted, so with blocks of 160 frames the positions run 0, 160, 320.
  speaker_frames_ += frames;
}

}  // namespace phone_audio
