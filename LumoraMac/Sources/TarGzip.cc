/*
 * Builds the complete tar in memory and then compresses it in a single pass. MakeTarGzip reads
 * each file and lets AppendEntry add a header, the data and padding; Gzip turns the result into
 * the returned bytes. One unreadable file gives up the whole archive, while an empty list still
 * makes a valid one with no entries.
 */
#include "LumoraMac/Sources/TarGzip.h"

#include <sys/stat.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

constexpr size_t kBlock = 512;

// `value` in octal, zero-padded to `width` - 1 digits and a NUL.
void Octal(char* field, size_t width, unsigned long long value) {
  // A width of 8 leaves 7 digits, so 0644 becomes "0000644".
  std::snprintf(field, width, "%0*llo", static_cast<int>(width - 1), value);
}

void AppendEntry(std::string* tar,
                 const std::string& name,
                 const std::string& data,
                 long long mtime) {
  char header[kBlock] = {};
  std::memcpy(header, name.data(), std::min(name.size(), size_t{100}));
  Octal(header + 100, 8, 0644);
  Octal(header + 108, 8, 0);
  Octal(header + 116, 8, 0);
  Octal(header + 124, 12, data.size());
  Octal(header + 136, 12, static_cast<unsigned long long>(mtime));
  header[156] = '0';
  std::memcpy(header + 257, "ustar", 6);
  std::memcpy(header + 263, "00", 2);
  // The checksum is taken with its own field as spaces.
  std::memset(header + 148, ' ', 8);
  unsigned sum = 0;
  for (unsigned char c : header)
    sum += c;
  // Writes six digits and a NUL; the field's eighth byte keeps its space. The largest sum, 512 *
  // 255 = 130560, fits in six octal digits.
  std::snprintf(header + 148, 8, "%06o", sum);
  tar->append(header, kBlock);
  tar->append(data);
  // 9 bytes of data get 503 zeros; the outer remainder makes it none for exact multiples of 512.
  tar->append((kBlock - data.size() % kBlock) % kBlock, '\0');
}

std::optional<std::string> Gzip(const std::string& data) {
  z_stream stream{};
  // 15 window bits plus 16: a gzip wrapper.
  if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 31, 8,
                   Z_DEFAULT_STRATEGY) != Z_OK)
    return std::nullopt;
  // Sized for the worst case, so one deflate call can finish the stream; any other result than
  // Z_STREAM_END is a failure.
  std::string out(deflateBound(&stream, data.size()), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int result = deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  if (result != Z_STREAM_END)
    return std::nullopt;
  return out;
}

}  // namespace

std::optional<std::string> MakeTarGzip(const std::vector<std::string>& paths) {
  std::string tar;
  for (const std::string& path : paths) {
    std::ifstream in(path, std::ios::binary);
    struct stat info;
    if (!in || stat(path.c_str(), &info) != 0)
      return std::nullopt;
    std::stringstream data;
    data << in.rdbuf();
    const size_t slash = path.rfind('/');
    AppendEntry(&tar,
                slash == std::string::npos ? path : path.substr(slash + 1),
                data.str(), info.st_mtime);
  }
  // Two empty blocks end the archive.
  tar.append(2 * kBlock, '\0');
  return Gzip(tar);
}
