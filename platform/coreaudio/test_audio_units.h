// For tests of the audio system's clients: a test pattern, a record of what
// a unit's callback saw, and a unit opened on a UID as the tools open them.
#ifndef PLATFORM_COREAUDIO_TEST_AUDIO_UNITS_H_
#define PLATFORM_COREAUDIO_TEST_AUDIO_UNITS_H_

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/coreaudio/audio_hardware.h"
#include "platform/coreaudio/audio_unit.h"
#include "platform/coreaudio/device_unit.h"

namespace coreaudio {

inline int16_t PatternAt(uint64_t sampleTime) {
  return static_cast<int16_t>(static_cast<uint16_t>(sampleTime * 7919 + 1));
}

// What one unit's callback saw: sample times and samples, under a lock the
// test waits on.
class Track {
 public:
  void add(uint64_t sampleTime, const int16_t* samples, uint32_t count) {
    std::lock_guard<std::mutex> hold(lock_);
    times_.push_back(sampleTime);
    for (uint32_t i = 0; i < count; ++i)
      samples_[sampleTime + i] = samples[i];
    if (stopped_)
      ++callsAfterStop_;
    changed_.notify_all();
  }
  // Waits (a few seconds at most) until `done` holds.
  bool waitUntil(
      const std::function<bool(const std::vector<uint64_t>&)>& done) {
    std::unique_lock<std::mutex> hold(lock_);
    return changed_.wait_for(hold, std::chrono::seconds(5),
                             [&] { return done(times_); });
  }
  void markStopped() {
    std::lock_guard<std::mutex> hold(lock_);
    stopped_ = true;
  }
  std::vector<uint64_t> times() {
    std::lock_guard<std::mutex> hold(lock_);
    return times_;
  }
  std::map<uint64_t, int16_t> samples() {
    std::lock_guard<std::mutex> hold(lock_);
    return samples_;
  }
  int callsAfterStop() {
    std::lock_guard<std::mutex> hold(lock_);
    return callsAfterStop_;
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<uint64_t> times_;
  std::map<uint64_t, int16_t> samples_;
  bool stopped_ = false;
  int callsAfterStop_ = 0;
};

// Plays the pattern for its first blocks, then silence.
struct Player {
  AudioUnit unit = nullptr;
  uint32_t patternBlocks = 8;  // then silence
  Track track;
};

inline OSStatus Render(void* context,
                       AudioUnitRenderActionFlags*,
                       const AudioTimeStamp* timeStamp,
                       uint32_t,
                       uint32_t frameCount,
                       AudioBufferList* data) {
  auto* player = static_cast<Player*>(context);
  auto sampleTime = static_cast<uint64_t>(timeStamp->sampleTime);
  auto* samples = static_cast<int16_t*>(data->buffers[0].data);
  if (player->track.times().size() < player->patternBlocks) {
    for (uint32_t i = 0; i < frameCount; ++i)
      samples[i] = PatternAt(sampleTime + i);
  }
  player->track.add(sampleTime, samples, frameCount);
  return kNoErr;
}

// Records through RenderAudioUnit, in the unit's memory.
struct Recorder {
  AudioUnit unit = nullptr;
  Track track;
};

inline OSStatus Record(void* context,
                       AudioUnitRenderActionFlags* flags,
                       const AudioTimeStamp* timeStamp,
                       uint32_t bus,
                       uint32_t frameCount,
                       AudioBufferList*) {
  auto* recorder = static_cast<Recorder*>(context);
  AudioBufferList list = {1, {{1, 0, nullptr}}};
  OSStatus result =
      RenderAudioUnit(recorder->unit, flags, timeStamp, bus, frameCount, &list);
  if (result == kNoErr) {
    recorder->track.add(static_cast<uint64_t>(timeStamp->sampleTime),
                        static_cast<const int16_t*>(list.buffers[0].data),
                        frameCount);
  }
  return result;
}

// An initialised unit on `uid` that plays (or records) through `callback`,
// or null.
inline AudioUnit OpenTestUnit(const std::string& uid,
                              bool plays,
                              AURenderCallback callback,
                              void* context) {
  AudioUnit unit = nullptr;
  OpenDeviceUnit(uid, plays, callback, context, &unit);
  return unit;
}

// How many samples `played` put out before sample time `end`, when
// `recorded` has each of them unchanged at its sample time; -1 otherwise.
inline int MatchingSamples(Track& played, Track& recorded, uint64_t end) {
  std::map<uint64_t, int16_t> out = played.samples();
  std::map<uint64_t, int16_t> in = recorded.samples();
  int matching = 0;
  for (const auto& [time, sample] : out) {
    if (time >= end)
      break;
    auto it = in.find(time);
    if (it == in.end() || it->second != sample)
      return -1;
    ++matching;
  }
  return matching;
}

// True when each callback's sample time follows the last by `frames`.
inline bool StepsBy(Track& track, uint64_t frames) {
  std::vector<uint64_t> times = track.times();
  for (size_t i = 1; i < times.size(); ++i) {
    if (times[i] != times[i - 1] + frames)
      return false;
  }
  return true;
}

}  // namespace coreaudio

#endif  // PLATFORM_COREAUDIO_TEST_AUDIO_UNITS_H_
