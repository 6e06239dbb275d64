// What the fuzz targets that play a peer share: an input cut into messages,
// and a private folder for those that need files or sockets.
#ifndef TESTS_FUZZ_FUZZ_INPUT_H_
#define TESTS_FUZZ_FUZZ_INPUT_H_

#include <stdlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fuzz {

struct Message {
  uint8_t channel = 0;
  std::vector<uint8_t> bytes;
};

// The messages of |data|: each is a channel byte (when |with_channel|), a
// 16-bit little-endian length and that many bytes, the last one cut at the
// end of the input.
inline std::vector<Message> SplitMessages(const uint8_t* data,
                                          size_t size,
                                          bool with_channel) {
  const size_t header = with_channel ? 3 : 2;
  std::vector<Message> messages;
  size_t at = 0;
  while (at + header <= size) {
    Message message;
    message.channel = with_channel ? data[at] : 0;
    const size_t length = std::min<size_t>(
        data[at + header - 2] | data[at + header - 1] << 8, size - at - header);
    at += header;
    message.bytes.assign(data + at, data + at + length);
    at += length;
    messages.push_back(std::move(message));
  }
  return messages;
}

// The folder's path, made once per process under /tmp and removed when the
// process exits; null when it could not be made.
inline const char* RunFolder() {
  static std::string* path = [] {
    char dir[] = "/tmp/lumora-fuzz-XXXXXX";
    if (!mkdtemp(dir))
      return static_cast<std::string*>(nullptr);
    std::atexit([] { std::filesystem::remove_all(*path); });
    return new std::string(dir);
  }();
  return path ? path->c_str() : nullptr;
}

}  // namespace fuzz

#endif  // TESTS_FUZZ_FUZZ_INPUT_H_
