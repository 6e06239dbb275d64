/*
 * Scales each sample on its own, with no state between calls.
 */
#include "platform/coreaudio/sample_conversion.h"

#include <cmath>

namespace coreaudio {

void SamplesToFloat(const int16_t* samples, size_t count, float* out) {
  for (size_t i = 0; i < count; ++i)
    out[i] = samples[i] / 32768.0f;
}

void SamplesFromFloat(const float* samples, size_t count, int16_t* out) {
  for (size_t i = 0; i < count; ++i) {
    float scaled = std::nearbyint(samples[i] * 32768.0f);
    // The range is checked before the cast, which is undefined for values int16_t cannot hold: 1.0
    // scales to 32768 and is stored as 32767.
    if (scaled >= 32767.0f)
      out[i] = 32767;
    else if (scaled <= -32768.0f)
      out[i] = -32768;
    else if (scaled == scaled)
      out[i] = static_cast<int16_t>(scaled);
    else
      out[i] = 0;  // NaN
  }
}

}  // namespace coreaudio
