// Arbitrary bytes to our iLBC decoder: whole 38-byte frames through the
// reference-codec converter (any other length is refused), and each frame
// then a lost one through the codec itself, so concealment runs on every
// state a frame can leave.

#include <cstddef>
#include <cstdint>

#include "components/audio/ilbc/ilbc_decoder.h"
#include "components/audio/ilbc_audio_converters.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 64 * ilbc::kFrameBytes)
    return 0;
  component::iLBCAudioDecoder converter;
  converter.Decode(data, static_cast<int>(size));
  ilbc::Decoder decoder;
  float out[ilbc::kFrameSamples];
  for (size_t at = 0; at + ilbc::kFrameBytes <= size; at += ilbc::kFrameBytes) {
    decoder.Decode(data + at, out);
    decoder.Decode(nullptr, out);
  }
  return 0;
}
