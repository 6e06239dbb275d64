// WAV files of 16-bit linear PCM, for the audio stand-ins and tools that take
// sound from a file or leave it in one: a reader that loads a whole file, and
// a writer that appends blocks and keeps the header valid after each one, so
// that a file still being written, or left by a killed writer, reads back.
// Not thread-safe; each object belongs to one thread at a time.
#ifndef COMPONENTS_AUDIO_WAV_FILE_H_
#define COMPONENTS_AUDIO_WAV_FILE_H_

#include <cstddef>
#include <string>
#include <vector>

#include "base/basictypes.h"

namespace component {

struct WavAudio {
  uint32 sample_rate = 0;
  uint32 channels = 0;
  // Interleaved frames.
  std::vector<int16> samples;
};

// Parses a RIFF/WAVE image of 16-bit PCM. On failure |error| says why and
// |audio| is left as it was. A data chunk whose size runs past the end (as
// streaming writers leave it) is taken as far as the bytes go.
bool ParseWav(const uint8* data,
              size_t size,
              WavAudio* audio,
              std::string* error);
// ParseWav over a whole file.
bool ReadWavFile(const std::string& path, WavAudio* audio, std::string* error);

class WavWriter {
 public:
  WavWriter() = default;
  ~WavWriter();
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  // Creates or truncates |path| and writes the header of an empty file.
  bool Open(const std::string& path, uint32 sample_rate, uint32 channels);
  // Appends |frames| interleaved frames; false when not open, on a write
  // error, or when the file would pass the format's 4 GiB limit.
  bool Append(const int16* samples, size_t frames);
  void Close();
  bool is_open() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
  uint32 channels_ = 0;
  uint32 data_bytes_ = 0;
};

}  // namespace component

#endif  // COMPONENTS_AUDIO_WAV_FILE_H_
