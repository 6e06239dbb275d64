/*
 * Convert only stores the pointer and size, always succeeds, and each call replaces the previous
 * output.
 */
#include "components/audio/dummy_audio_converter.h"

namespace component {

bool DummyAudioConverter::Convert(const void* data, int bytes) {
  data_ = data;
  size_ = bytes;
  return true;
}

const void* DummyAudioConverter::data() const {
  return data_;
}

int DummyAudioConverter::size() const {
  return size_;
}

}  // namespace component
