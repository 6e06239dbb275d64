/*
 * Reads 16-bit mono PCM sound out of a WAV file. ReadWavFile loads the whole file and puts its
 * path before any error from ParseWav, which walks the chunks in order, checks the format and
 * stops at the first sample data.
 */
#include "tools/tonquay_ctl/wav_file.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace tonquay_ctl {

namespace {

constexpr uint16_t kPCM = 1;

// The top byte is widened to unsigned first, since as an int a value of 128 or more would be
// shifted into the sign bit.
uint32_t U32At(const uint8_t* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

uint16_t U16At(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}

}  // namespace

bool ParseWav(const uint8_t* data,
              size_t size,
              std::vector<int16_t>* samples,
              std::string* error) {
  samples->clear();
  if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 ||
      std::memcmp(data + 8, "WAVE", 4) != 0) {
    *error = "not a WAV file";
    return false;
  }
  bool haveFormat = false;
  size_t offset = 12;
  // Holds only while offset is at most size, as the unsigned subtraction would wrap otherwise.
  while (size - offset >= 8) {
    const uint8_t* chunk = data + offset;
    uint32_t chunkSize = U32At(chunk + 4);
    offset += 8;
    // Compared with the bytes left, not by adding to offset, so a huge size cannot overflow the
    // sum.
    if (chunkSize > size - offset) {
      *error = "the file is cut short";
      return false;
    }
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      const uint8_t* format = data + offset;
      if (chunkSize < 16 || U16At(format) != kPCM || U16At(format + 2) != 1 ||
          U32At(format + 4) != kWavSampleRate || U16At(format + 14) != 16) {
        *error = "not 16-bit mono PCM at 48000 Hz";
        return false;
      }
      haveFormat = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      if (!haveFormat) {
        *error = "no format before the samples";
        return false;
      }
      // An odd last byte is dropped: 5 bytes give 2 samples.
      samples->resize(chunkSize / 2);
      for (size_t i = 0; i < samples->size(); ++i)
        (*samples)[i] = static_cast<int16_t>(U16At(data + offset + 2 * i));
      return true;
    }
    // Chunks are padded to an even size.
    offset += chunkSize + (chunkSize & 1);
    // An odd last chunk without its padding byte puts offset one past size.
    if (offset > size)
      break;
  }
  *error = "no samples in the file";
  return false;
}

bool ReadWavFile(const std::string& path,
                 std::vector<int16_t>* samples,
                 std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = "cannot open " + path;
    return false;
  }
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
  if (!ParseWav(bytes.data(), bytes.size(), samples, error)) {
    *error = path + ": " + *error;
    return false;
  }
  return true;
}

}  // namespace tonquay_ctl
