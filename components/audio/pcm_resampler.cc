#include "components/audio/pcm_resampler.h"

#include <climits>
#include <cstring>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

namespace component {

namespace {

constexpr int kBytesPerFrame = 2;

}  // namespace

// static
std::unique_ptr<PcmResampler> PcmResampler::Create(uint32 input_rate,
                                                   uint32 output_rate) {
  if (input_rate > INT_MAX || output_rate > INT_MAX)
    return nullptr;
  AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
  SwrContext* context = nullptr;
  if (swr_alloc_set_opts2(&context, &mono, AV_SAMPLE_FMT_S16,
                          static_cast<int>(output_rate), &mono,
                          AV_SAMPLE_FMT_S16, static_cast<int>(input_rate), 0,
                          nullptr) < 0 ||
      swr_init(context) < 0) {
    swr_free(&context);
    return nullptr;
  }
  return std::unique_ptr<PcmResampler>(new PcmResampler(context));
}

PcmResampler::PcmResampler(SwrContext* context) : context_(context) {}

PcmResampler::~PcmResampler() {
  swr_free(&context_);
}

int PcmResampler::Convert(const uint8* input,
                          int input_frames,
                          uint8* output,
                          int output_frames) {
  const uint8* in[] = {input};
  uint8* out[] = {output};
  const int got = swr_convert(context_, out, output_frames, in, input_frames);
  if (got < 0)
    return got;
  // The filter gives less than asked for while it is priming, or when the
  // caller asks for more than its input makes: silence goes in front, so
  // the samples stay continuous and the delay stays as it is from then on.
  const size_t missing = static_cast<size_t>(output_frames - got);
  memmove(output + missing * kBytesPerFrame, output,
          static_cast<size_t>(got) * kBytesPerFrame);
  memset(output, 0, missing * kBytesPerFrame);
  return 0;
}

}  // namespace component
