// For tests of the audio system's clients: a test pattern, a record of what
// a unit's callback saw, and a unit opened on a UID as the tools open them.
#ifndef PLATFORM_COREAUDIO_TEST_AUDIO_UNITS_H_
#define PLATFORM_COREAUDIO_TEST_AUDIO_UNITS_H_

#include <algorithm>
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
  // The samples at consecutive times from `first` on, `count` at most. The
  // lock is held only for these: the callbacks take it too, and a late
  // callback loses its block.
  std::vector<int16_t> samplesFrom(uint64_t first, size_t count) {
    std::lock_guard<std::mutex> hold(lock_);
    std::vector<int16_t> found;
    for (auto it = samples_.find(first);
         it != samples_.end() && found.size() < count &&
         it->first == first + found.size();
         ++it)
      found.push_back(it->second);
    return found;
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

// Plays the pattern.
struct Player {
  AudioUnit unit = nullptr;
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
  for (uint32_t i = 0; i < frameCount; ++i)
    samples[i] = PatternAt(sampleTime + i);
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

// Of the samples that a played track put out, how many a recorded track has
// unchanged at the same sample times, and the longest run of them at
// consecutive times; taken up a recorded block at a time, so that the work
// per block stays the same however long the tracks grow.
struct Matching {
  // Takes up the recorded block at `first`; a block that does not come
  // after those taken up is not counted again.
  void takeUp(uint64_t first,
              const std::vector<int16_t>& played,
              const std::vector<int16_t>& recorded) {
    if (first < after)
      return;
    after = first + recorded.size();
    for (size_t i = 0; i < played.size() && i < recorded.size(); ++i) {
      const uint64_t time = first + i;
      if (played[i] != recorded[i]) {
        run = 0;
        continue;
      }
      run = run > 0 && time == next ? run + 1 : 1;
      next = time + 1;
      ++total;
      longest = std::max(longest, run);
    }
  }

  int total = 0;
  int longest = 0;
  int run = 0;
  uint64_t next = 0;   // the time after the last match
  uint64_t after = 0;  // the time after the last block taken up
};

// Waits while blocks go on flowing until `recorded` holds `blocks` blocks of
// `played` unchanged at their sample times, two of them back to back: a
// loaded machine may lose blocks on the way, but not alter or move them.
// False when blocks stop or after half a minute of them.
inline bool WaitForMatchingBlocks(Track& played,
                                  Track& recorded,
                                  uint32_t frames,
                                  int blocks) {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(30);
  Matching matching;
  size_t taken = 0;
  for (;;) {
    const std::vector<uint64_t> times = recorded.times();
    for (; taken < times.size(); ++taken) {
      const std::vector<int16_t> in =
          recorded.samplesFrom(times[taken], frames);
      matching.takeUp(times[taken], played.samplesFrom(times[taken], in.size()),
                      in);
    }
    if (matching.total >= static_cast<int>(frames) * blocks &&
        matching.longest >= static_cast<int>(frames) * 2)
      return true;
    const size_t more = times.size() + 1;
    if (std::chrono::steady_clock::now() > deadline ||
        !recorded.waitUntil([more](const std::vector<uint64_t>& t) {
          return t.size() >= more;
        }))
      return false;
  }
}

// True when each callback's sample time follows the last by whole blocks of
// `frames`: one, or more where a loaded machine lost some.
inline bool StepsBy(Track& track, uint64_t frames) {
  std::vector<uint64_t> times = track.times();
  for (size_t i = 1; i < times.size(); ++i) {
    if (times[i] <= times[i - 1] || (times[i] - times[i - 1]) % frames != 0)
      return false;
  }
  return true;
}

}  // namespace coreaudio

#endif  // PLATFORM_COREAUDIO_TEST_AUDIO_UNITS_H_
