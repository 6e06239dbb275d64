/*
 * Inflates a gzip stream through a 4096-byte buffer and returns the bytes only if the stream
 * reached its end and used up the input.
 */
#include "tests/http/gzip_body.h"

#include <zlib.h>

namespace http_test {

std::string Gunzip(const std::string& data) {
  z_stream stream{};
  // 15 window bits plus 16: a gzip wrapper.
  inflateInit2(&stream, 31);
  std::string out;
  char buffer[4096];
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  int result;
  do {
    stream.next_out = reinterpret_cast<Bytef*>(buffer);
    stream.avail_out = sizeof(buffer);
    result = inflate(&stream, Z_NO_FLUSH);
    out.append(buffer, sizeof(buffer) - stream.avail_out);
  } while (result == Z_OK);
  // Truncated input ends the loop without Z_STREAM_END; bytes after the trailer leave avail_in
  // above 0.
  const bool whole = result == Z_STREAM_END && stream.avail_in == 0;
  inflateEnd(&stream);
  return whole ? out : std::string();
}

}  // namespace http_test
