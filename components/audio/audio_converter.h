// AudioConverter: one stage of the audio components' decoding and encoding
// chains (resampling, coding, pass-through), all of 16-bit mono linear PCM or
// coded frames. A converter is used by one thread at a time.
#ifndef COMPONENTS_AUDIO_AUDIO_CONVERTER_H_
#define COMPONENTS_AUDIO_AUDIO_CONVERTER_H_

namespace component {

class AudioConverter {
 public:
  virtual ~AudioConverter() = default;

  // Converts `bytes` bytes at `data`; false when the input is refused or the
  // conversion failed.
  virtual bool Convert(const void* data, int bytes) = 0;
  // After a successful Convert, the output until the next Convert or the
  // converter's destruction.
  virtual const void* data() const = 0;
  virtual int size() const = 0;
};

}  // namespace component

#endif  // COMPONENTS_AUDIO_AUDIO_CONVERTER_H_
