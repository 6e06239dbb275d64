// A connection of the client library to the audio server, at the socket in
// the private runtime folder. Requests wait a few seconds at most for their
// answer. One thread at a time uses a connection.
#ifndef PLATFORM_COREAUDIO_SERVER_CONNECTION_H_
#define PLATFORM_COREAUDIO_SERVER_CONNECTION_H_

#include <memory>
#include <vector>

#include "platform/audio_protocol/audio_protocol.h"
#include "platform/coreaudio/coreaudio_types.h"

namespace coreaudio {

class ServerConnection {
 public:
  // kNoErr with a connection; kNoErr without one when no server is running
  // (no runtime folder, no socket, nobody listening); an error otherwise.
  static OSStatus Connect(std::unique_ptr<ServerConnection>* connection);
  ~ServerConnection();
  ServerConnection(const ServerConnection&) = delete;
  ServerConnection& operator=(const ServerConnection&) = delete;

  int fd() const { return fd_; }

  // Sends `request` and reads messages until one of `replyType` arrives,
  // leaving it in `reply` (blocks still on their way are passed over).
  // kErrNotRunning when the server went away or did not answer in time.
  OSStatus Request(const audio_protocol::MessageWriter& request,
                   audio_protocol::MessageType replyType,
                   std::vector<uint8_t>* reply);
  // A request answered by kStatus; its status in `*status`, the two values
  // after it in `*first` and `*second` when given.
  OSStatus RequestStatus(const audio_protocol::MessageWriter& request,
                         int32_t* status,
                         uint32_t* first = nullptr,
                         uint32_t* second = nullptr);

 private:
  explicit ServerConnection(int fd) : fd_(fd) {}

  const int fd_;
};

// The library's error for a status the server answered.
OSStatus StatusToOSStatus(int32_t status);

}  // namespace coreaudio

#endif  // PLATFORM_COREAUDIO_SERVER_CONNECTION_H_
