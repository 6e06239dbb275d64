/*
 * Checks the two conversions against each other over the whole 16-bit range, then the
 * float-to-integer direction alone on values that must be clamped or replaced.
 */
#include "platform/coreaudio/sample_conversion.h"

#include <cmath>
#include <limits>
#include <vector>

#include "gtest/gtest.h"

namespace coreaudio {
namespace {

TEST(SampleConversionTest, EverySampleComesBackUnchanged) {
  std::vector<int16_t> samples;
  // The counter is an int because an int16_t could never exceed 32767 to end the loop.
  for (int value = -32768; value <= 32767; ++value)
    samples.push_back(static_cast<int16_t>(value));
  std::vector<float> floats(samples.size());
  std::vector<int16_t> back(samples.size());
  SamplesToFloat(samples.data(), samples.size(), floats.data());
  SamplesFromFloat(floats.data(), floats.size(), back.data());
  EXPECT_EQ(back, samples);
  // Pins the scale itself, which a round trip alone would not: any matching pair of factors could
  // pass that.
  EXPECT_EQ(floats.front(), -1.0f);
}

TEST(SampleConversionTest, FloatsOutsideTheRangeSaturate) {
  const struct {
    float in;
    int16_t out;
  } kCases[] = {
      {1.0f, 32767},
      {2.5f, 32767},
      {-1.5f, -32768},
      {0.25f, 8192},
      {std::numeric_limits<float>::infinity(), 32767},
      {std::nanf(""), 0},
  };
  for (const auto& c : kCases) {
    int16_t out;
    SamplesFromFloat(&c.in, 1, &out);
    EXPECT_EQ(out, c.out) << c.in;
  }
}

}  // namespace
}  // namespace coreaudio
