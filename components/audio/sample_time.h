// Arithmetic on 64-bit sample times. Sample times come from the peer, so it
// wraps instead of overflowing; the offsets and sizes derived from them stay
// in range anyway.
#ifndef COMPONENTS_AUDIO_SAMPLE_TIME_H_
#define COMPONENTS_AUDIO_SAMPLE_TIME_H_

#include "base/basictypes.h"

namespace component {

inline int64 TimeAdd(int64 time, int64 frames) {
  return static_cast<int64>(static_cast<uint64>(time) +
                            static_cast<uint64>(frames));
}

inline int64 TimeDiff(int64 a, int64 b) {
  return static_cast<int64>(static_cast<uint64>(a) - static_cast<uint64>(b));
}

inline int64 TimeScale(int64 time, int64 factor) {
  return static_cast<int64>(static_cast<uint64>(time) *
                            static_cast<uint64>(factor));
}

}  // namespace component

#endif  // COMPONENTS_AUDIO_SAMPLE_TIME_H_
