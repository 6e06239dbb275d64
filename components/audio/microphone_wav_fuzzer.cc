// Feeds arbitrary bytes to the WAV reader of the audio stand-ins (the phone's
// microphone file): it must refuse or read them without reading past the end,
// and never give more samples than the bytes hold.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "components/audio/wav_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  component::WavAudio audio;
  std::string error;
  if (component::ParseWav(data, size, &audio, &error) &&
      (audio.channels == 0 || audio.samples.size() * 2 > size ||
       audio.samples.size() % audio.channels != 0))
    abort();
  return 0;
}
