/*
 * Reading and writing of 16-bit PCM in RIFF form. ReadWavFile loads the bytes and leaves every
 * format check to ParseWav, which walks the chunks and fills the caller's WavAudio only once it
 * has a format and a data chunk. WavWriter lays down a fixed 44-byte header in Open; each Append
 * then puts its samples behind those already counted and rewrites the two size fields. The samples
 * go out before the sizes that cover them, so a reader in between finds the older, shorter length.
 */
#include "components/audio/wav_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <utility>

namespace component {

namespace {

// Samples are copied as they lie in memory.
static_assert(std::endian::native == std::endian::little);

constexpr size_t kHeaderBytes = 44;
constexpr uint16 kFormatPcm = 1;
constexpr uint16 kFormatExtensible = 0xfffe;
// A microphone file is loaded whole; this keeps a wrong path from eating
// the memory.
constexpr std::streamoff kMaxFileBytes = 256 << 20;

uint16 Read16(const uint8* p) {
  return static_cast<uint16>(p[0] | p[1] << 8);
}

// Each byte is widened before its shift: as a plain int, a top byte of 0x80 or more shifted by 24
// would reach the sign bit.
uint32 Read32(const uint8* p) {
  return static_cast<uint32>(p[0]) | static_cast<uint32>(p[1]) << 8 |
         static_cast<uint32>(p[2]) << 16 | static_cast<uint32>(p[3]) << 24;
}

void Put16(uint8* p, uint16 v) {
  p[0] = static_cast<uint8>(v);
  p[1] = static_cast<uint8>(v >> 8);
}

void Put32(uint8* p, uint32 v) {
  for (int i = 0; i < 4; ++i)
    p[i] = static_cast<uint8>(v >> (8 * i));
}

// A single pwrite may take only part of the data, so the loop goes on from where it stopped and
// retries when a signal interrupts it. A result of 0 counts as failure, or the loop could spin.
// Each write names its offset, so Append can go back to the header without seeking.
bool WriteAll(int fd, const void* data, size_t size, off_t offset) {
  const uint8* p = static_cast<const uint8*>(data);
  while (size > 0) {
    const ssize_t n = pwrite(fd, p, size, offset);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return false;
    p += n;
    size -= static_cast<size_t>(n);
    offset += n;
  }
  return true;
}

// The RIFF and data sizes of a file with |data_bytes| of samples.
void PutSizes(uint8* header, uint32 data_bytes) {
  // The RIFF size counts what follows its own field: 36 header bytes plus the samples, so 8 bytes
  // of samples give 44.
  Put32(header + 4, static_cast<uint32>(kHeaderBytes - 8) + data_bytes);
  Put32(header + 40, data_bytes);
}

}  // namespace

bool ParseWav(const uint8* data,
              size_t size,
              WavAudio* audio,
              std::string* error) {
  if (size < 12 || memcmp(data, "RIFF", 4) != 0 ||
      memcmp(data + 8, "WAVE", 4) != 0) {
    *error = "not a RIFF/WAVE file";
    return false;
  }
  bool have_format = false;
  WavAudio parsed;
  size_t pos = 12;
  // |pos| is at most |size| here, so the unsigned subtraction cannot wrap.
  while (size - pos >= 8) {
    const uint8* chunk = data + pos;
    const size_t body = pos + 8;
    // The stated size is cut to the bytes present, so reads bounded by |chunk_size| stay inside
    // the image.
    const size_t chunk_size = std::min<size_t>(Read32(chunk + 4), size - body);
    if (memcmp(chunk, "fmt ", 4) == 0) {
      if (chunk_size < 16) {
        *error = "format chunk too short";
        return false;
      }
      const uint8* f = data + body;
      uint16 tag = Read16(f);
      // The extensible form names its real format in the first two bytes
      // of the sub-format.
      if (tag == kFormatExtensible && chunk_size >= 26)
        tag = Read16(f + 24);
      parsed.channels = Read16(f + 2);
      parsed.sample_rate = Read32(f + 4);
      const uint16 block_align = Read16(f + 12);
      const uint16 bits = Read16(f + 14);
      // Zero channels must be refused here, since the frame size that divides the data below comes
      // from this count.
      if (tag != kFormatPcm || bits != 16 || parsed.channels == 0 ||
          parsed.sample_rate == 0 || block_align != parsed.channels * 2) {
        *error = "only 16-bit linear PCM is supported";
        return false;
      }
      have_format = true;
    } else if (memcmp(chunk, "data", 4) == 0) {
      if (!have_format) {
        *error = "data chunk before the format chunk";
        return false;
      }
      const size_t frame_bytes = parsed.channels * 2;
      // Rounds down to whole frames: 5 bytes of mono give 2 samples.
      const size_t frames = chunk_size / frame_bytes;
      parsed.samples.resize(frames * parsed.channels);
      if (frames != 0)
        memcpy(parsed.samples.data(), data + body, frames * frame_bytes);
      *audio = std::move(parsed);
      return true;
    }
    // Chunks are padded to an even size.
    pos = body + chunk_size + (chunk_size & 1);
    // An odd chunk that ends the image without its padding byte puts |pos| one past |size|; going
    // on would wrap the loop's subtraction.
    if (pos > size)
      break;
  }
  *error = have_format ? "no data chunk" : "no format chunk";
  return false;
}

bool ReadWavFile(const std::string& path, WavAudio* audio, std::string* error) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) {
    *error = "cannot open " + path;
    return false;
  }
  // The file was opened at its end, so the position is its size, or -1 on failure.
  const std::streamoff size = in.tellg();
  if (size < 0 || size > kMaxFileBytes) {
    *error = path + " is not a readable file of at most 256 MiB";
    return false;
  }
  std::vector<uint8> bytes(static_cast<size_t>(size));
  in.seekg(0);
  if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) {
    *error = "cannot read " + path;
    return false;
  }
  if (!ParseWav(bytes.data(), bytes.size(), audio, error)) {
    *error = path + ": " + *error;
    return false;
  }
  return true;
}

WavWriter::~WavWriter() {
  Close();
}

bool WavWriter::Open(const std::string& path,
                     uint32 sample_rate,
                     uint32 channels) {
  // Comes before the checks, so a refused Open also leaves the writer closed and an earlier
  // descriptor is not leaked.
  Close();
  if (channels == 0 || channels > 0xffff || sample_rate == 0)
    return false;
  fd_ = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd_ < 0)
    return false;
  channels_ = channels;
  data_bytes_ = 0;
  uint8 header[kHeaderBytes];
  memcpy(header, "RIFF", 4);
  memcpy(header + 8, "WAVEfmt ", 8);
  Put32(header + 16, 16);
  Put16(header + 20, kFormatPcm);
  Put16(header + 22, static_cast<uint16>(channels));
  Put32(header + 24, sample_rate);
  Put32(header + 28, sample_rate * channels * 2);
  Put16(header + 32, static_cast<uint16>(channels * 2));
  Put16(header + 34, 16);
  memcpy(header + 36, "data", 4);
  PutSizes(header, 0);
  if (!WriteAll(fd_, header, sizeof(header), 0)) {
    Close();
    return false;
  }
  return true;
}

bool WavWriter::Append(const int16* samples, size_t frames) {
  if (!is_open())
    return false;
  const uint64 bytes = static_cast<uint64>(frames) * channels_ * 2;
  // |data_bytes_| has passed this same test before, so the right side cannot drop below zero.
  if (bytes > 0xffffffffu - kHeaderBytes - data_bytes_)
    return false;
  if (!WriteAll(fd_, samples, bytes, kHeaderBytes + data_bytes_))
    return false;
  // Counted only after a full write: if the samples fail, the next Append starts at the same
  // offset and overwrites the partial block.
  data_bytes_ += static_cast<uint32>(bytes);
  // Only the two size fields are filled in and written; the other bytes stay unset and must not go
  // to the file.
  uint8 header[kHeaderBytes];
  PutSizes(header, data_bytes_);
  return WriteAll(fd_, header + 4, 4, 4) && WriteAll(fd_, header + 40, 4, 40);
}

void WavWriter::Close() {
  if (fd_ >= 0)
    close(fd_);
  fd_ = -1;
}

}  // namespace component
