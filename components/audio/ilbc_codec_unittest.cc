/*
 * Measures the encoder's quality through two decoders, libavcodec's by way of FfmpegIlbcDecoder
 * and our own. A sine and a voiced sound are each encoded once, and the same frames go to both
 * decoders. BestLagSnr then scores each output against the input after the codec's high-pass
 * filters, and the two outputs against each other, searching for the delay because the decoders
 * need not line up in time.
 */
#include <cmath>
#include <numbers>
#include <vector>

#include "components/audio/ffmpeg_ilbc_decoder.h"
#include "components/audio/ilbc/ilbc_decoder.h"
#include "components/audio/ilbc/ilbc_encoder.h"
#include "components/audio/ilbc/ilbc_tables.h"
#include "gtest/gtest.h"

namespace component {
namespace {

// BestLagSnr indexes by these constants and not by the vectors' sizes, so the helpers must return
// the full 50 * 160 = 8000 samples.
constexpr int kFrames = 50;
constexpr int kSamples = 160;

std::vector<float> Sine(double amplitude, double hz) {
  std::vector<float> out(kFrames * kSamples);
  for (size_t n = 0; n < out.size(); ++n)
    out[n] = static_cast<float>(
        amplitude * std::sin(2 * std::numbers::pi * hz * n / 8000.0));
  return out;
}

// The pitch period is 8000 / 130, about 61.5 samples, so the waveform falls differently in each
// frame, whereas 400 Hz fits exactly 8 cycles into 160 samples.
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

// The output is sized and zeroed before decoding, so without a decoder the caller still gets 8000
// samples. Such silence scores 0 dB against the filtered input, as the noise then equals the
// signal, and fails the limits.
std::vector<float> DecodeFfmpeg(const std::vector<uint8>& frames) {
  auto decoder = FfmpegIlbcDecoder::Create();
  std::vector<int16> pcm(kFrames * kSamples);
  EXPECT_TRUE(decoder);
  if (decoder) {
    EXPECT_EQ(0, decoder->Decode(frames.data(), kFrames, pcm.data()));
  }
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
    // Skips two frames at the start, while the codec settles, and one at the end, which leaves
    // room for reading up to 80 samples ahead.
    for (int f = 2; f < kFrames - 1; ++f) {
      double fs = 0, fn = 0;
      for (int n = f * kSamples; n < (f + 1) * kSamples; ++n) {
        // A positive lag reads the decoded sound later, so it can make up for a delay in `decoded`
        // but not for one in `reference`.
        const double e = reference[n] - decoded[n + lag];
        fs += reference[n] * reference[n];
        fn += e * e;
      }
      signal += fs;
      noise += fn;
      frame_sum += 10 * std::log10(fs / std::max(fn, 1e-9));
      ++frame_count;
    }
    const double snr =
        per_frame ? frame_sum / frame_count : 10 * std::log10(signal / noise);
    best = std::max(best, snr);
  }
  return best;
}

TEST(IlbcCodecTest, FfmpegDecodesOurFramesAndAgreesWithOurDecoder) {
  // `per_frame` and `min_snr` apply to the scores against the input; the decoders are compared
  // with each other on pooled energy and a fixed limit.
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
    // Two independent decoders of the same frames.
    EXPECT_GE(BestLagSnr(ffmpeg, ours, false), 20.0);
  }
}

}  // namespace
}  // namespace component
