/*
 * Resamples one block at a time into an output buffer that the object owns and reuses. Convert
 * derives the output size from the two rates, resizes the buffer and has the converter fill it.
 * data() and size() then expose the result, which a later Convert may overwrite or move.
 */
#include "components/audio/audio_resampler.h"

#include <climits>

#include "base/logging.h"
#include "components/audio/pcm_resampler.h"

namespace component {

namespace {

constexpr int kBytesPerFrame = 2;

}  // namespace

AudioResampler::AudioResampler(uint32 input_rate, uint32 output_rate)
    : converter_(PcmResampler::Create(input_rate, output_rate)),
      input_rate_(input_rate),
      output_rate_(output_rate) {
  if (!converter_)
    LOG(ERROR) << "Couldn't instatiate converter";
}

AudioResampler::~AudioResampler() = default;

bool AudioResampler::Convert(const void* data, int bytes) {
  if (!converter_ || !data || bytes < 1)
    return false;
  // In 64 bits: the phone chooses the packet size, and bytes x 48000
  // leaves 32 bits from 89478 bytes up.
  const uint64 output_bytes =
      static_cast<uint64>(bytes) * output_rate_ / input_rate_;
  if (output_bytes > INT_MAX)
    return false;
  output_.resize(output_bytes);
  // The converter counts in frames, not bytes: 320 bytes from 8000 to 48000 Hz make 1920, so it is
  // given 160 frames in and room for 960 out.
  const int error = converter_->Convert(
      static_cast<const uint8*>(data), bytes / kBytesPerFrame, output_.data(),
      static_cast<int>(output_bytes / kBytesPerFrame));
  if (error != 0) {
    LOG(ERROR) << "Couldn't convert data. Code " << error;
    return false;
  }
  return true;
}

const void* AudioResampler::data() const {
  return output_.data();
}

int AudioResampler::size() const {
  return static_cast<int>(output_.size());
}

}  // namespace component
