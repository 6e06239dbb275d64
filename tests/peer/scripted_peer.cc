/*
 * Carries framed messages over a socket and records what comes back. Going out, SendMessage() has
 * the encoder build a frame and hands it to the virtual SendBytes(); coming in, TcpPeer's Poll()
 * reads the socket and passes the bytes to OnBytes(), which appends finished messages to
 * received_. A TcpPeer reads nothing between calls to Poll(), so its record and closed() change
 * only there.
 */
#include "tests/peer/scripted_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "base/values.h"
#include "transport/frame_format.h"
#include "transport/transport_constants.h"

namespace transport {
namespace test {

namespace {

// Each frame goes out at once, as a test expects; Nagle's algorithm would
// hold a second small frame until the other side's delayed acknowledgement.
void NoDelay(int fd) {
  const int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
}

class TcpPeer : public ScriptedPeer {
 public:
  explicit TcpPeer(int fd) : fd_(fd) {}
  ~TcpPeer() override { Close(); }

  void SendBytes(const std::vector<uint8_t>& bytes) override {
    size_t at = 0;
    while (fd_ >= 0 && at < bytes.size()) {
      // The socket blocks, so this waits for room and carries on after a partial write.
      // MSG_NOSIGNAL turns a write to a closed connection into an error, which ends the send; a
      // SIGPIPE would by default kill the test program.
      const ssize_t n =
          send(fd_, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR)
        continue;
      if (n <= 0)
        return;
      at += static_cast<size_t>(n);
    }
  }

  void Poll() override {
    uint8_t buffer[16384];
    // Reads until the socket is empty (EAGAIN) or has ended. A zero read and errors such as
    // ECONNRESET both count as closed; EINTR matches no branch, so the read is tried again.
    while (fd_ >= 0 && !closed()) {
      const ssize_t n = recv(fd_, buffer, sizeof(buffer), MSG_DONTWAIT);
      if (n > 0) {
        OnBytes(buffer, static_cast<size_t>(n));
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        OnClosed();
      } else if (errno == EAGAIN) {
        return;
      }
    }
  }

  void Close() override {
    if (fd_ >= 0)
      close(fd_);
    // Makes a second Close(), such as the destructor's, do nothing, and stops SendBytes() and
    // Poll(). closed() is not set here, as it reports the other side's end alone.
    fd_ = -1;
  }

  void Reset() override {
    // Lingering for no time makes the close send a reset.
    const linger now = {1, 0};
    if (fd_ >= 0)
      setsockopt(fd_, SOL_SOCKET, SO_LINGER, &now, sizeof(now));
    Close();
  }

 private:
  int fd_;
};

}  // namespace

ScriptedPeer::ScriptedPeer() : buffer_(kMaxReceivePayloadSize) {}

ScriptedPeer::~ScriptedPeer() = default;

void ScriptedPeer::SendHandshake(uint32_t app_id,
                                 const VersionWords& version,
                                 uint32_t pin,
                                 const DictionaryValue* info) {
  SendMessage(
      kTransportMsgHandshake,
      EncodeHandshake(
          {app_id, version[0], version[1], version[2], version[3], pin}, info));
}

void ScriptedPeer::SendMessage(unsigned int id,
                               const std::vector<signed char>& payload) {
  unsigned long length = 0;
  // A message the encoder refuses is dropped and nothing is sent.
  if (!encoder_.encode(id, reinterpret_cast<const char*>(payload.data()),
                       payload.size(), &length))
    return;
  SendBytes(encoder_.frame());
}

std::vector<unsigned int> ScriptedPeer::received_ids() const {
  std::vector<unsigned int> ids;
  for (const Message& message : received_)
    ids.push_back(message.id);
  return ids;
}

void ScriptedPeer::OnBytes(const uint8_t* data, size_t size) {
  decoder_.collect(reinterpret_cast<const char*>(data), size);
  std::vector<char> buffer(kMaxReceivePayloadSize);
  unsigned int id = 0;
  unsigned long length = 0;
  // One read may hold several frames or stop inside one, so messages are taken until the decoder
  // has no more to give. decoder_ is a member so that the next call can complete a partial frame.
  while (decoder_.decode(&id, buffer.data(), &length))
    received_.push_back(
        {id, std::vector<signed char>(buffer.data(), buffer.data() + length)});
}

std::unique_ptr<ScriptedPeer> ConnectPeer(unsigned short port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0)
    return nullptr;
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  NoDelay(fd);
  // The kernel completes a loopback connect to a listener by itself.
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address))) {
    close(fd);
    return nullptr;
  }
  return std::make_unique<TcpPeer>(fd);
}

std::unique_ptr<ScriptedPeer> AcceptPeer(int listener) {
  // On Linux the accepted socket does not inherit the listener's non-blocking mode, so sends on it
  // block and Poll() has to ask for MSG_DONTWAIT itself.
  const int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0)
    return nullptr;
  NoDelay(fd);
  return std::make_unique<TcpPeer>(fd);
}

std::unique_ptr<DictionaryValue> PhoneInfo(uint32_t app_id,
                                           const VersionWords& version) {
  std::unique_ptr<DictionaryValue> info =
      CreateHandshakeInfo(app_id, version, "iPhone OS", "4.2.1");
  info->SetString(kTransportAppInfoDeviceModelKey, "iPhone3,1");
  return info;
}

long DisconnectReason(const ScriptedPeer::Message& message) {
  // The reason is one little-endian word: payload bytes 5, 0, 0, 0 give 5.
  if (message.id != kTransportMsgDisconnect || message.payload.size() != 4)
    return -1;
  return ReadLE32(reinterpret_cast<const uint8_t*>(message.payload.data()));
}

VersionWords PeerVersion(uint32_t major,
                         uint32_t minor,
                         uint32_t patch,
                         uint32_t build) {
  // With the defaults, PeerVersion(2, 0) gives {2, 0, 65535, 65535}.
  return {major, minor, patch, build};
}

}  // namespace test
}  // namespace transport
