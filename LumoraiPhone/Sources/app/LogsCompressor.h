// Packs log files into one gzip stream written to a temporary file: each
// file as a header block (a line of "=", its base name, a line of "=")
// followed by its bytes. The support upload writes its multipart parts
// around the stream, then closes and removes the file. Any one thread.
#ifndef LUMORAIPHONE_SOURCES_APP_LOGSCOMPRESSOR_H_
#define LUMORAIPHONE_SOURCES_APP_LOGSCOMPRESSOR_H_

#include <stdio.h>
#include <zlib.h>

#include "base/file_path.h"

namespace phone {

class LogsCompressor {
 public:
  LogsCompressor();
  virtual ~LogsCompressor();
  LogsCompressor(const LogsCompressor&) = delete;
  LogsCompressor& operator=(const LogsCompressor&) = delete;

  // Creates the temporary file and starts the stream. False when the file
  // cannot be made (file() is then null) or the stream cannot start (the
  // file then stays open and the stream writes nothing).
  bool Open();
  // Compresses `size` bytes into the file, finishing the stream when
  // `finish` is set; false when the file took fewer bytes than produced.
  bool WriteBytes(const void* data, int size, bool finish);
  bool WriteFileHeader(const FilePath& path);
  // The file's bytes; false when it cannot be read or a write failed.
  bool WriteFileData(const FilePath& path);
  // Finishes the stream (its gzip trailer).
  bool Finalize();

  const FilePath& path() const { return path_; }
  // Open for appending and reading; the owner closes it.
  FILE* file() const { return file_; }

 private:
  FilePath path_;
  FILE* file_ = nullptr;
  z_stream strm_;
  bool deflating_ = false;
};

}  // namespace phone

#endif  // LUMORAIPHONE_SOURCES_APP_LOGSCOMPRESSOR_H_
