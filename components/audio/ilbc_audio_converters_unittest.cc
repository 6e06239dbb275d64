/*
 * Checks the iLBC converters and the codec under them by round trip, by size and by overflow.
 * Fifty-frame signals are encoded once and decoded by both libavcodec and our decoder; each result
 * is scored as a signal-to-noise ratio against the filtered input, then one decoder against the
 * other. Another test runs a table of lengths through the four converters, and the last compares
 * the decoder converter's samples with the codec's own float output for a hand-built frame. The
 * helpers that encode or decode make a new codec per call, so no state passes from one signal to
 * the next.
 */
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "components/audio/ilbc/ilbc_decoder.h"
#include "components/audio/ilbc/ilbc_dsp.h"
#include "components/audio/ilbc/ilbc_encoder.h"
#include "components/audio/ilbc/ilbc_frame.h"
#include "components/audio/ilbc/ilbc_tables.h"
#include "components/audio/ilbc_audio_converters.h"
#include "gtest/gtest.h"

namespace component {
namespace {

// One second of sound at 8 kHz: 50 frames of 160 samples are 8000 samples, or 1900 bytes once
// encoded.
constexpr int kFrames = 50;
constexpr int kSamples = 160;

std::vector<float> Sine(double amplitude, double hz) {
  std::vector<float> out(kFrames * kSamples);
  for (size_t n = 0; n < out.size(); ++n)
    out[n] = static_cast<float>(
        amplitude * std::sin(2 * std::numbers::pi * hz * n / 8000.0));
  return out;
}

// Harmonics 1 to 4 of 130 Hz at amplitudes 4000, 2000, 1000 and 500, so the sum stays within 7500,
// well inside 16 bits. The added h radians give each harmonic its own starting phase.
std::vector<float> Voiced() {
  std::vector<float> out(kFrames * kSamples);
  for (size_t n = 0; n < out.size(); ++n) {
    double v = 0;
    for (int h = 1; h <= 4; ++h)
      v += 4000.0 * std::pow(0.5, h - 1) *
           std::sin(2 * std::numbers::pi * 130.0 * h * n / 8000.0 + h);
    out[n] = static_cast<float>(v);
  }
  return out;
}

// One encoder takes the frames in order, since the codec carries state from frame to frame; a new
// one per frame would restart it each time.
std::vector<uint8> Encode(const std::vector<float>& in) {
  ilbc::Encoder encoder;
  std::vector<uint8> out(kFrames * 38);
  for (int f = 0; f < kFrames; ++f)
    encoder.Encode(&in[f * kSamples], &out[f * 38]);
  return out;
}

std::vector<float> DecodeOurs(const std::vector<uint8>& frames) {
  ilbc::Decoder decoder;
  std::vector<float> out(kFrames * kSamples);
  for (int f = 0; f < kFrames; ++f)
    decoder.Decode(&frames[f * 38], &out[f * kSamples]);
  return out;
}

// The converter gets all 1900 bytes in one call. Its size counts bytes, so half of it is the
// number of 16-bit samples.
std::vector<float> DecodeFfmpeg(const std::vector<uint8>& frames) {
  SysiLBCAudioDecoder decoder;
  EXPECT_TRUE(decoder.Convert(frames.data(), static_cast<int>(frames.size())));
  std::vector<int16> pcm(decoder.size() / 2);
  std::memcpy(pcm.data(), decoder.data(), pcm.size() * 2);
  return std::vector<float>(pcm.begin(), pcm.end());
}

// What a perfect codec would give back: the input through the codec's own
// input and output high-pass filters. Their phase shift alone (105 degrees
// at 130 Hz, 29 at 400 Hz) keeps any lag from lining the raw input up.
std::vector<float> HighPassed(const std::vector<float>& in) {
  ilbc::Biquad input(ilbc::kHpInZero, ilbc::kHpInPole);
  ilbc::Biquad output(ilbc::kHpOutZero, ilbc::kHpOutPole);
  std::vector<float> out(in.size());
  input.Run(in.data(), out.data(), static_cast<int>(in.size()));
  output.Run(out.data(), out.data(), static_cast<int>(in.size()));
  return out;
}

// SNR of `decoded` against `reference` from the third frame on, at the
// delay that suits it best; `per_frame` averages the frames' own SNRs.
double BestLagSnr(const std::vector<float>& reference,
                  const std::vector<float>& decoded,
                  bool per_frame) {
  double best = -1e9;
  for (int lag = 0; lag <= 80; ++lag) {
    double signal = 0, noise = 0, frame_sum = 0;
    int frame_count = 0;
    // The last frame is left out so that decoded[n + lag] stays inside the vector: the highest n
    // is 48 * 160 + 159 = 7839, which at lag 80 reads sample 7919 of 8000.
    for (int f = 2; f < kFrames - 1; ++f) {
      double fs = 0, fn = 0;
      for (int n = f * kSamples; n < (f + 1) * kSamples; ++n) {
        const double e = reference[n] - decoded[n + lag];
        fs += reference[n] * reference[n];
        fn += e * e;
      }
      signal += fs;
      noise += fn;
      // The floor under the noise keeps a frame that matches exactly from dividing by zero.
      frame_sum += 10 * std::log10(fs / std::max(fn, 1e-9));
      ++frame_count;
    }
    // The two averages differ when the noise is uneven. Two frames of energy 1000 with noise 1 and
    // 100 score 30 and 10 dB, a mean of 20, but pooled they give 2000 / 101, about 13 dB.
    const double snr =
        per_frame ? frame_sum / frame_count : 10 * std::log10(signal / noise);
    best = std::max(best, snr);
  }
  return best;
}

TEST(IlbcCodecTest, FfmpegDecodesOurFramesAndAgreesWithOurDecoder) {
  const struct {
    const char* name;
    std::vector<float> input;
    bool per_frame;
    double min_snr;
  } kCases[] = {
      {"400 Hz sine", Sine(5000, 400), false, 20.0},
      {"130 Hz voiced", Voiced(), true, 18.0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const auto frames = Encode(c.input);
    const auto reference = HighPassed(c.input);
    const auto ffmpeg = DecodeFfmpeg(frames);
    const auto ours = DecodeOurs(frames);
    EXPECT_GE(BestLagSnr(reference, ffmpeg, c.per_frame), c.min_snr);
    EXPECT_GE(BestLagSnr(reference, ours, c.per_frame), c.min_snr);
    // Two independent decoders of the same frames; ours enhances, which
    // libavcodec's does not (about 21 dB apart on the sine, 19 on the
    // voiced sound).
    EXPECT_GE(BestLagSnr(ffmpeg, ours, false), 16.0);
  }
}

TEST(IlbcAudioConvertersTest, SizesFollowWholeFrames) {
  const std::vector<uint8> input(640, 0);
  SysiLBCAudioEncoder sys_encoder;
  iLBCAudioEncoder encoder;
  SysiLBCAudioDecoder sys_decoder;
  iLBCAudioDecoder decoder;
  // The rows share converters and run in order, so a converter's accepted length must come before
  // its refusals, which expect that output to be still there. 640 / 320 = 2 frames give 2 * 38 =
  // 76 bytes, and back again 76 / 38 = 2 frames give 640.
  const struct {
    const char* name;
    AudioConverter* converter;
    int bytes;
    bool ok;
    int size;  // after the call; a refusal keeps the 76 or 640 before it
  } kCases[] = {
      {"sys encoder 640", &sys_encoder, 640, true, 76},
      {"sys encoder 330", &sys_encoder, 330, false, 76},
      {"sys encoder 0", &sys_encoder, 0, false, 76},
      {"encoder 640", &encoder, 640, true, 76},
      {"encoder 319", &encoder, 319, false, 76},
      {"encoder -320", &encoder, -320, false, 76},
      {"sys decoder 76", &sys_decoder, 76, true, 640},
      {"sys decoder 0", &sys_decoder, 0, false, 640},
      {"sys decoder 39", &sys_decoder, 39, false, 640},
      {"decoder 76", &decoder, 76, true, 640},
      {"decoder 0", &decoder, 0, false, 640},
      {"decoder 37", &decoder, 37, false, 640},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const void* before = c.converter->data();
    EXPECT_EQ(c.ok, c.converter->Convert(input.data(), c.bytes));
    EXPECT_EQ(c.size, c.converter->size());
    if (!c.ok) {
      EXPECT_EQ(before, c.converter->data());
    }
    // For the encoders 640 is a valid length, so here the null pointer alone must cause the
    // refusal; for the decoders 640 is no multiple of 38 either. The next row's size check shows
    // that this call kept the output too.
    EXPECT_FALSE(c.converter->Convert(nullptr, 640));
  }
  // The output vector is reused once it has the size.
  const void* output = encoder.data();
  ASSERT_TRUE(encoder.Encode(input.data(), 640));
  EXPECT_EQ(output, encoder.data());
}

TEST(IlbcAudioConvertersTest, DecodedSamplesBeyondSixteenBitsClamp) {
  // The loudest start state there is, with full codebook gains: its
  // synthesis overshoots the 16-bit range.
  ilbc::FrameParams params;
  params.start = 2;
  params.state_first = 1;
  params.scale = 63;
  for (int k = 0; k < ilbc::kStateShort; ++k)
    params.state[k] = k % 2 ? 7 : 0;
  for (int& g : params.extra_gain)
    g = 15;
  // Set after the loop, which would otherwise overwrite it with 15; the same holds for the two
  // gains below.
  params.extra_gain[0] = 31;
  for (int& g : params.gain)
    g = 15;
  params.gain[0] = params.gain[3] = 31;
  std::vector<uint8> frames(2 * ilbc::kFrameBytes);
  ilbc::PackFrame(params, frames.data());
  ilbc::PackFrame(params, frames.data() + ilbc::kFrameBytes);

  // The expected samples come from the bare codec, before any clamping. Both decoders start fresh
  // and see the same two frames in order, so their outputs can be compared sample by sample.
  ilbc::Decoder reference;
  std::vector<float> expected(2 * ilbc::kFrameSamples);
  reference.Decode(frames.data(), expected.data());
  reference.Decode(frames.data() + ilbc::kFrameBytes,
                   expected.data() + ilbc::kFrameSamples);
  iLBCAudioDecoder decoder;
  // A fatal check, like the size check after it (2 * 160 samples * 2 bytes = 640), so that the
  // loop below never reads samples that are not there.
  ASSERT_TRUE(decoder.Decode(frames.data(), static_cast<int>(frames.size())));
  ASSERT_EQ(640, decoder.size());
  const int16* pcm = static_cast<const int16*>(decoder.data());
  int clamped = 0;
  for (size_t n = 0; n < expected.size(); ++n) {
    SCOPED_TRACE(n);
    if (expected[n] > 32767) {
      EXPECT_EQ(32767, pcm[n]);
      ++clamped;
    } else if (expected[n] < -32768) {
      EXPECT_EQ(-32768, pcm[n]);
      ++clamped;
    } else {
      // In range, the fraction is dropped toward zero, not rounded: -3.7 becomes -3.
      EXPECT_EQ(static_cast<int>(std::trunc(expected[n])), pcm[n]);
    }
  }
  // Without this the test would also pass on frames that never leave the 16-bit range and so prove
  // nothing about clamping.
  EXPECT_GT(clamped, 0);
}

}  // namespace
}  // namespace component
