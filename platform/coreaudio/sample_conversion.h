// The audio system's 16-bit samples as the engines' 32-bit floats and back:
// by 1/32768 and by 32768, rounded and saturating, so every 16-bit value
// comes back unchanged.
#ifndef PLATFORM_COREAUDIO_SAMPLE_CONVERSION_H_
#define PLATFORM_COREAUDIO_SAMPLE_CONVERSION_H_

#include <cstddef>
#include <cstdint>

namespace coreaudio {

void SamplesToFloat(const int16_t* samples, size_t count, float* out);
void SamplesFromFloat(const float* samples, size_t count, int16_t* out);

}  // namespace coreaudio

#endif  // PLATFORM_COREAUDIO_SAMPLE_CONVERSION_H_
