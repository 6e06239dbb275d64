// DummyAudioConverter: the pass-through stage of the linear-PCM profile. It
// copies nothing: its output is the caller's input, valid while that is.
#ifndef COMPONENTS_AUDIO_DUMMY_AUDIO_CONVERTER_H_
#define COMPONENTS_AUDIO_DUMMY_AUDIO_CONVERTER_H_

#include "components/audio/audio_converter.h"

namespace component {

class DummyAudioConverter : public AudioConverter {
 public:
  bool Convert(const void* data, int bytes) override;
  const void* data() const override;
  int size() const override;

 private:
  const void* data_ = nullptr;
  int size_ = 0;
};

}  // namespace component

#endif  // COMPONENTS_AUDIO_DUMMY_AUDIO_CONVERTER_H_
