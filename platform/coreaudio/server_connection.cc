/*
 * Opens the client's socket to the audio server and exchanges messages over it. Connect sets the
 * timeouts and checks the peer before it hands out a connection, which then owns the descriptor
 * until it is destroyed. RequestStatus builds on Request, and StatusToOSStatus turns the status it
 * reads into a library error. Transport failures come back as the return value, while the server's
 * own verdict is kept apart in the status.
 */
#include "platform/coreaudio/server_connection.h"

#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace coreaudio {

using audio_protocol::MessageReader;
using audio_protocol::MessageType;

namespace {

constexpr int kReplySeconds = 3;

}  // namespace

OSStatus ServerConnection::Connect(
    std::unique_ptr<ServerConnection>* connection) {
  connection->reset();
  std::string path = audio_protocol::DefaultSocketPath();
  sockaddr_un address;
  std::memset(&address, 0, sizeof(address));
  address.sun_family = AF_UNIX;
  // A path that exactly fills sun_path is refused too, because the zeroed byte after the copied
  // text is its terminator.
  if (path.empty() || path.size() >= sizeof(address.sun_path))
    return kNoErr;
  std::memcpy(address.sun_path, path.c_str(), path.size());

  int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (fd < 0)
    return kErrUnspecified;
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) !=
      0) {
    // Saved first, since close may overwrite errno.
    int error = errno;
    close(fd);
    return error == ENOENT || error == ECONNREFUSED ? kNoErr : kErrUnspecified;
  }
  // These limits keep a silent server from blocking a send or receive for good.
  timeval timeout = {kReplySeconds, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof(timeout));
  if (!audio_protocol::PeerIsSameUser(fd)) {
    close(fd);
    return kErrUnspecified;
  }
  connection->reset(new ServerConnection(fd));
  return kNoErr;
}

ServerConnection::~ServerConnection() {
  close(fd_);
}

OSStatus ServerConnection::Request(const audio_protocol::MessageWriter& request,
                                   MessageType replyType,
                                   std::vector<uint8_t>* reply) {
  if (!audio_protocol::SendMessage(fd_, request))
    return kErrNotRunning;
  // Each message overwrites the one before, so on success the buffer holds just the matching
  // reply.
  for (;;) {
    if (audio_protocol::ReceiveMessage(fd_, reply) <= 0)
      return kErrNotRunning;
    if (MessageReader(reply->data(), reply->size()).type() == replyType)
      return kNoErr;
  }
}

OSStatus ServerConnection::RequestStatus(
    const audio_protocol::MessageWriter& request,
    int32_t* status,
    uint32_t* first,
    uint32_t* second) {
  std::vector<uint8_t> reply;
  OSStatus result = Request(request, MessageType::kStatus, &reply);
  if (result != kNoErr)
    return result;
  MessageReader reader(reply.data(), reply.size());
  uint32_t a, b;
  // The reads follow the order of the fields in the message; a reply too short for all three is an
  // error, even if the caller wants only the status.
  if (!reader.ReadI32(status) || !reader.ReadU32(&a) || !reader.ReadU32(&b))
    return kErrUnspecified;
  if (first)
    *first = a;
  if (second)
    *second = b;
  return kNoErr;
}

OSStatus StatusToOSStatus(int32_t status) {
  switch (status) {
    case audio_protocol::kStatusOk:
      return kNoErr;
    case audio_protocol::kStatusNoDevice:
      return kErrBadDevice;
    case audio_protocol::kStatusNoControl:
      return kErrParam;
    case audio_protocol::kStatusRefused:
      return kErrIllegalOperation;
    case audio_protocol::kStatusNotRunning:
      return kErrNotRunning;
    // A status not listed here still becomes an error, never kNoErr.
    default:
      return kErrUnspecified;
  }
}

}  // namespace coreaudio
