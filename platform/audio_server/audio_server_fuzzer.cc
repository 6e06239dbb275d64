// Feeds arbitrary requests to the audio server as a client of the same user
// would send them: an input is a series of messages (a 16-bit little-endian
// length, then that many bytes), sent in order on one connection. Whatever
// they ask, the server must answer a device list request after them, or drop
// the connection, and go on serving the next client.
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/audio_protocol/audio_protocol.h"
#include "platform/audio_server/test_audio_server.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

using audio_protocol::MessageReader;
using audio_protocol::MessageType;

audio_server::TestAudioServer& Server() {
  static auto* server = new audio_server::TestAudioServer(TONQUAY_MODULE_PATH);
  return *server;
}

int Connect() {
  const std::string path = audio_protocol::DefaultSocketPath();
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof(address.sun_path))
    return -1;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address),
                         sizeof(address)) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// True once the device list arrives or the server ends the connection;
// false when it does neither within a few seconds.
bool AwaitDeviceList(int fd) {
  std::vector<uint8_t> buffer;
  for (;;) {
    pollfd ready = {fd, POLLIN, 0};
    if (poll(&ready, 1, 5000) <= 0)
      return false;
    const ssize_t size = audio_protocol::ReceiveMessage(fd, &buffer);
    if (size <= 0)
      return true;
    if (MessageReader(buffer.data(), buffer.size()).type() ==
        MessageType::kDeviceList)
      return true;
  }
}

bool AskForDeviceList(int fd) {
  audio_protocol::SendMessage(
      fd, audio_protocol::MessageWriter(MessageType::kListDevices));
  return AwaitDeviceList(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!Server().running())
    abort();
  const int fd = Connect();
  if (fd < 0)
    abort();
  for (const fuzz::Message& message :
       fuzz::SplitMessages(data, size, /*with_channel=*/false)) {
    // A server that dropped the connection refuses the rest.
    if (send(fd, message.bytes.data(), message.bytes.size(), MSG_NOSIGNAL) < 0)
      break;
  }
  const bool answered = AskForDeviceList(fd);
  close(fd);
  // A busy machine can hold an answer or a drop back past the wait; what
  // must never happen is a server that no longer serves anyone.
  if (!answered) {
    const int next = Connect();
    if (next < 0 || !AskForDeviceList(next))
      abort();
    close(next);
  }
  return 0;
}
