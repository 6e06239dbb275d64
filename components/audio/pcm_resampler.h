// PcmResampler: sample-rate conversion of 16-bit mono PCM over libswresample
// for AudioResampler. Each call takes exactly the frames given and fills
// exactly the frames asked for: while the filter is priming the output starts
// with silence, so the latency stays the same from call to call, and output
// beyond what was asked for waits in the converter for the next call.
#ifndef COMPONENTS_AUDIO_PCM_RESAMPLER_H_
#define COMPONENTS_AUDIO_PCM_RESAMPLER_H_

#include <memory>

#include "base/basictypes.h"

struct SwrContext;

namespace component {

class PcmResampler {
 public:
  // Null when libswresample refuses the rates.
  static std::unique_ptr<PcmResampler> Create(uint32 input_rate,
                                              uint32 output_rate);
  ~PcmResampler();
  PcmResampler(const PcmResampler&) = delete;
  PcmResampler& operator=(const PcmResampler&) = delete;

  // 0, or libswresample's negative error code.
  int Convert(const uint8* input,
              int input_frames,
              uint8* output,
              int output_frames);

 private:
  explicit PcmResampler(SwrContext* context);

  SwrContext* context_;
};

}  // namespace component

#endif  // COMPONENTS_AUDIO_PCM_RESAMPLER_H_
