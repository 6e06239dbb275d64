// Feeds arbitrary bytes to the WAV reader: it must refuse or read them
// without reading past the end.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/tonquay_ctl/wav_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<int16_t> samples;
  std::string error;
  tonquay_ctl::ParseWav(data, size, &samples, &error);
  return 0;
}
