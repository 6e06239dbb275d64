// Compress-done: hands out the picture in the frame file, paced on the
// caller's time base at the set frame rate, and keeps the time code.
#include <algorithm>

#include "KestovaVDig/Sources/HostAppBridge.h"
#include "KestovaVDig/Sources/KestovaVDig.h"

using toolbox::ComponentResult;
using toolbox::noErr;
using toolbox::TimeCodeDef;
using toolbox::TimeCodeRecord;
using toolbox::TimeRecord;
using toolbox::TimeValue;

namespace {

// 3047 / duration is the nearest whole number of frames per second for the
// durations of the rates up to 30 (30 for 99 or 100, 15 for 199 or 200).
constexpr TimeValue kFramesPerSecondDividend = 3047;

TimeCodeDef MakeTimeCodeDef(VDig storage, toolbox::TimeScale scale) {
  TimeCodeDef definition{};
  definition.flags = toolbox::tc24HourMax;
  if ((storage->frame_rate >> 16) == 29) {
    definition.flags |= toolbox::tcDropFrame;
  }
  definition.fTimeScale = scale;
  definition.frameDuration = storage->frame_duration;
  // Below about one frame per second the division gives 0, which the time
  // code divides by.
  definition.numFrames = static_cast<uint8_t>(std::max<TimeValue>(
      1, kFramesPerSecondDividend / storage->frame_duration));
  return definition;
}

}  // namespace

TimeCodeRecord KestovaVDigTimeCodeForFrame(uint64_t frames,
                                           const TimeCodeDef& definition) {
  uint64_t n = definition.numFrames;
  if (definition.flags & toolbox::tcDropFrame) {
    // Two frame numbers are skipped at the start of every minute but every
    // tenth.
    uint64_t per_minute = 60 * n;
    uint64_t per_ten_minutes = 600 * n - 18;
    uint64_t tens = frames / per_ten_minutes;
    uint64_t rest = frames % per_ten_minutes;
    frames += 18 * tens;
    if (rest >= per_minute) {
      frames += 2 + 2 * ((rest - per_minute) / (per_minute - 2));
    }
  }
  uint64_t seconds = frames / n;
  uint64_t hours = seconds / 3600;
  if (definition.flags & toolbox::tc24HourMax) {
    hours %= 24;
  }
  return {static_cast<uint8_t>(hours + 1),
          static_cast<uint8_t>(seconds / 60 % 60),
          static_cast<uint8_t>(seconds % 60), static_cast<uint8_t>(frames % n)};
}

ComponentResult KestovaVDigCompressDone(VDig storage,
                                        uint8_t* queued_count,
                                        toolbox::Ptr* data,
                                        long* size,
                                        uint8_t* similarity,
                                        TimeRecord* time) {
  *queued_count = 1;
  *data = nullptr;
  *size = 0;
  *similarity = 0;
  if (!storage->compression_on) {
    return toolbox::badCallOrderErr;
  }
  if (storage->capture_flags & toolbox::kVDCaptureStateUnpaced) {
    storage->bridge->GetFrame(data, size);
    toolbox::GetTimeBaseTime(storage->time_base, kKestovaVDigTimeScale, time);
    return noErr;
  }
  if (storage->frame_duration == 0 ||
      toolbox::GetTimeBaseRate(storage->time_base) == 0) {
    return noErr;
  }
  TimeRecord now;
  TimeValue now_value =
      toolbox::GetTimeBaseTime(storage->time_base, kKestovaVDigTimeScale, &now);
  if (storage->frame_rate_changed) {
    storage->next_frame_time = now_value;
    storage->frame_rate_changed = false;
  }
  // Wrap-safe: the 32-bit time base values wrap after about 8 days.
  if (static_cast<int32_t>(static_cast<uint32_t>(now_value) -
                           static_cast<uint32_t>(storage->next_frame_time)) <
      0) {
    return noErr;
  }
  storage->bridge->GetFrame(data, size);
  if (!storage->started) {
    storage->frame_time = now;
    storage->next_frame_time = now_value;
    storage->started = true;
    storage->time_code_time = {0, now.scale, now.base};
    storage->time_code_def = MakeTimeCodeDef(storage, now.scale);
  } else {
    storage->frame_time.value += storage->frame_duration;
    storage->time_code_time.value += storage->frame_duration;
  }
  TimeRecord elapsed = storage->time_code_time;
  toolbox::ConvertTimeScale(&elapsed, storage->time_code_def.fTimeScale);
  storage->time_code = KestovaVDigTimeCodeForFrame(
      static_cast<uint64_t>(elapsed.value) /
          static_cast<uint64_t>(storage->time_code_def.frameDuration),
      storage->time_code_def);
  storage->next_frame_time =
      static_cast<TimeValue>(static_cast<uint32_t>(storage->next_frame_time) +
                             static_cast<uint32_t>(storage->frame_duration));
  *time = storage->frame_time;
  return noErr;
}
