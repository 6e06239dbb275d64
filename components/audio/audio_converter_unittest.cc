/*
 * Checks two converters through Convert, data() and size(). The pass-through one must hand back
 * the caller's own memory. The resampler is checked for its output size in bytes, for what it does
 * with refused input and rates, and, with a tone sent up and back down in blocks, for sound that
 * stays steady across calls.
 */
#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "components/audio/audio_resampler.h"
#include "components/audio/dummy_audio_converter.h"
#include "components/audio/tone_test_util.h"
#include "gtest/gtest.h"

namespace component {
namespace {

TEST(DummyAudioConverterTest, OutputIsTheCallersInput) {
  DummyAudioConverter converter;
  int16 samples[] = {1, 2};
  ASSERT_TRUE(converter.Convert(samples, sizeof(samples)));
  EXPECT_EQ(samples, converter.data());
  EXPECT_EQ(4, converter.size());
  // A change made after Convert shows through data(), so nothing was copied and the input has to
  // outlive the use of the output.
  samples[1] = 7;
  EXPECT_EQ(7, static_cast<const int16*>(converter.data())[1]);
  // Null and a negative size are accepted here, unlike in the resampler's tests below.
  EXPECT_TRUE(converter.Convert(nullptr, -1));
  EXPECT_EQ(nullptr, converter.data());
}

// The size is bytes x output rate / input rate, rounded down: 1921 / 6 gives 320 and 11 / 6 gives
// 1. It is not rounded to whole samples, as 1 byte going up gives 6.
TEST(AudioResamplerTest, OutputSizeIsBytesTimesTheRateRatio) {
  const struct {
    uint32 input_rate;
    uint32 output_rate;
    int bytes;
    int size;
  } kCases[] = {
      {8000, 48000, 320, 1920},      {48000, 8000, 1920, 320},
      {8000, 48000, 321, 1926},      {48000, 8000, 1921, 320},
      {48000, 8000, 11, 1},          {8000, 48000, 1, 6},
      {8000, 48000, 100000, 600000},  // bytes x 48000 is above 32 bits
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.input_rate << " -> " << c.output_rate
                                    << ", " << c.bytes << " bytes");
    AudioResampler resampler(c.input_rate, c.output_rate);
    const std::vector<uint8> input(c.bytes, 0x11);
    // The second call must give the same size, so no remainder is carried over: 11 bytes leave 5,
    // and with those the next 11 would give 16 / 6 = 2 instead of 1.
    for (int call = 0; call < 2; ++call) {
      ASSERT_TRUE(resampler.Convert(input.data(), c.bytes));
      EXPECT_EQ(c.size, resampler.size());
    }
  }
}

TEST(AudioResamplerTest, RefusedInputKeepsTheLastOutput) {
  AudioResampler resampler(8000, 48000);
  const std::vector<uint8> input(320, 0x11);
  ASSERT_TRUE(resampler.Convert(input.data(), 320));
  const struct {
    const void* data;
    int bytes;
  } kCases[] = {
      {nullptr, 320},
      {input.data(), 0},
      {input.data(), -2},
      // Six times this does not fit size(); nothing is read.
      {input.data(), INT_MAX},
  };
  for (const auto& c : kCases) {
    EXPECT_FALSE(resampler.Convert(c.data, c.bytes)) << c.bytes;
    // Still the 320 x 6 bytes of the one successful call, checked after each refusal.
    EXPECT_EQ(1920, resampler.size());
  }
}

TEST(AudioResamplerTest, RefusedRatesAreLoggedAndEveryConvertFails) {
  // Either rate may be the refused one. 3000000000 fits uint32 but is above the largest signed
  // 32-bit value, 2147483647.
  const struct {
    uint32 input_rate;
    uint32 output_rate;
  } kCases[] = {{0, 48000}, {8000, 0}, {8000, 3000000000u}};
  const std::vector<uint8> input(320, 0x11);
  for (const auto& c : kCases) {
    // The capture surrounds the constructor because that is where bad rates are logged; the caller
    // otherwise learns of them only when Convert returns false.
    testing::internal::CaptureStderr();
    AudioResampler resampler(c.input_rate, c.output_rate);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, log.find("Couldn't instatiate converter"))
        << c.input_rate << " -> " << c.output_rate;
    EXPECT_FALSE(resampler.Convert(input.data(), 320));
  }
}

using test::MeasureTone;
using test::Tone;

// A 1 kHz tone goes up to 48 kHz and back in 20 ms calls. After the filters
// have primed, each block keeps the tone's level within 1 dB and nearly all
// its power at 1 kHz, and its phase does not move from block to block: the
// delay is the same for every call.
TEST(AudioResamplerTest, ToneKeepsFrequencyLevelAndDelay) {
  constexpr double kAmplitude = 8000;
  constexpr double kHz = 1000;
  constexpr int kPrimingBlocks = 3;
  AudioResampler up(8000, 48000);
  AudioResampler down(48000, 8000);
  std::vector<double> up_phases;
  std::vector<double> down_phases;
  // 160 samples are 20 ms at 8 kHz, which is 20 whole periods of the tone, as are the 960 samples
  // at 48 kHz. Each block therefore starts at the same point of the wave, and the phases can be
  // compared directly.
  std::vector<int16> block(160);
  for (int b = 0; b < 25; ++b) {
    for (int i = 0; i < 160; ++i) {
      block[i] = test::ToneSample(kAmplitude, kHz, 8000, b * 160 + i);
    }
    ASSERT_TRUE(up.Convert(block.data(), 320));
    ASSERT_EQ(1920, up.size());
    ASSERT_TRUE(down.Convert(up.data(), up.size()));
    ASSERT_EQ(320, down.size());
    // The first blocks still pass through both resamplers, which primes them; only their
    // measurements are skipped.
    if (b < kPrimingBlocks)
      continue;
    const Tone tones[] = {MeasureTone(up.data(), up.size(), 48000, kHz),
                          MeasureTone(down.data(), down.size(), 8000, kHz)};
    for (const Tone& tone : tones) {
      // Within 1 dB of 8000 means an amplitude between about 7130 and 8976.
      EXPECT_NEAR(0, 20 * std::log10(tone.amplitude / kAmplitude), 1) << b;
      EXPECT_GT(tone.purity, 0.99) << b;
    }
    up_phases.push_back(tones[0].phase);
    down_phases.push_back(tones[1].phase);
  }
  for (size_t i = 1; i < up_phases.size(); ++i) {
    // Compared with the first measured block, not the previous one, so a slow drift adds up and is
    // caught.
    EXPECT_NEAR(up_phases[0], up_phases[i], 1e-3) << i;
    EXPECT_NEAR(down_phases[0], down_phases[i], 1e-3) << i;
  }
}

}  // namespace
}  // namespace component
