// AudioResampler: the sample-rate stage of the audio components' chains,
// 16-bit mono PCM from one rate to another (8000 to 48000 Hz for the sound
// the phone sends, 48000 to 8000 Hz for the sound it receives). Each Convert
// yields exactly bytes x output rate / input rate bytes.
#ifndef COMPONENTS_AUDIO_AUDIO_RESAMPLER_H_
#define COMPONENTS_AUDIO_AUDIO_RESAMPLER_H_

#include <memory>
#include <vector>

#include "base/basictypes.h"
#include "components/audio/audio_converter.h"

namespace component {

class PcmResampler;

class AudioResampler : public AudioConverter {
 public:
  // When the rates are refused, logs it and every Convert fails.
  AudioResampler(uint32 input_rate, uint32 output_rate);
  ~AudioResampler() override;

  // False for no input, an output too large for size(), or a converter
  // error (logged). A refused input leaves the last output as it was; after
  // a converter error the output has the new size but no new samples.
  bool Convert(const void* data, int bytes) override;
  const void* data() const override;
  int size() const override;

 private:
  std::unique_ptr<PcmResampler> converter_;
  std::vector<uint8> output_;
  uint32 input_rate_;
  uint32 output_rate_;
};

}  // namespace component

#endif  // COMPONENTS_AUDIO_AUDIO_RESAMPLER_H_
