/*
 * Deflates log files through one zlib stream into a temporary file. Open() comes first, then a
 * header and the data for each file, then Finalize(); all of them send their bytes through
 * WriteBytes(), which shares strm_ between calls. The FILE stays open afterwards for its owner.
 */
#include "LumoraiPhone/Sources/app/LogsCompressor.h"

#include <errno.h>

#include <cstring>
#include <string>

#include "LumoraiPhone/Sources/base/Log.h"
#include "base/file_util.h"

namespace phone {
namespace {

constexpr size_t kChunk = 4096;
constexpr size_t kSeparatorWidth = 70;

// Window bits 15 plus 16: a gzip header and trailer around the stream.
constexpr int kGzipWindowBits = 31;
constexpr int kMemoryLevel = 9;

}  // namespace

LogsCompressor::LogsCompressor() {
  std::memset(&strm_, 0, sizeof(strm_));
}

LogsCompressor::~LogsCompressor() {
  // A stream abandoned before Finalize still holds zlib's memory.
  if (deflating_)
    deflateEnd(&strm_);
}

bool LogsCompressor::Open() {
  file_ = file_util::CreateAndOpenTemporaryFile(&path_);
  if (!file_)
    return false;
  std::memset(&strm_, 0, sizeof(strm_));
  if (deflateInit2(&strm_, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kGzipWindowBits,
                   kMemoryLevel, Z_DEFAULT_STRATEGY) != Z_OK) {
    PHONE_LOG(kLogInfo, "Couldn't initialize ZLib stream");
    return false;
  }
  deflating_ = true;
  return true;
}

bool LogsCompressor::WriteBytes(const void* data, int size, bool finish) {
  // With no stream running, the data is dropped and the call counts as a success.
  if (!deflating_)
    return true;
  unsigned char out[kChunk];
  strm_.next_in = static_cast<Bytef*>(const_cast<void*>(data));
  strm_.avail_in = static_cast<uInt>(size);
  // A full output buffer means that zlib may hold more, so the loop goes on until a round leaves
  // space: 10000 bytes of output take rounds of 4096, 4096 and 1808.
  do {
    strm_.next_out = out;
    strm_.avail_out = sizeof(out);
    deflate(&strm_, finish ? Z_FINISH : Z_NO_FLUSH);
    const size_t produced = sizeof(out) - strm_.avail_out;
    if (fwrite(out, 1, produced, file_) < produced) {
      PHONE_LOG(kLogError, "Couldn't write compressed data. Code %d", errno);
      return false;
    }
  } while (strm_.avail_out == 0);
  return true;
}

bool LogsCompressor::WriteFileHeader(const FilePath& path) {
  const std::string separator = "\n" + std::string(kSeparatorWidth, '=') + "\n";
  const std::string header =
      separator + path.BaseName().value() + "\n" + separator;
  return WriteBytes(header.data(), static_cast<int>(header.size()), false);
}

bool LogsCompressor::WriteFileData(const FilePath& path) {
  FILE* in = file_util::OpenFile(path, "r");
  if (!in)
    return false;
  char block[kChunk];
  bool written = true;
  size_t read;
  // Stops reading at the first failed write.
  while (written && (read = fread(block, 1, sizeof(block), in)) > 0)
    written = WriteBytes(block, static_cast<int>(read), false);
  fclose(in);
  return written;
}

bool LogsCompressor::Finalize() {
  // No new input: this only flushes what zlib still holds and adds the trailer.
  const bool written = WriteBytes(nullptr, 0, true);
  if (deflating_) {
    deflateEnd(&strm_);
    deflating_ = false;
  }
  return written;
}

}  // namespace phone
