// A read stream and a write stream on one connected stream socket. The two
// own the descriptor together and close it once both are closed.
//
// Events come on a later pass of the loop a stream is scheduled on, in one
// of its modes, never inside the call that caused them: open-completed after
// Open(); has-bytes-available and can-accept-bytes; end-encountered when the
// peer has ended and every byte was read; error-occurred. They are
// edge-like: after has-bytes-available or can-accept-bytes a stream reports
// again only after its owner read or wrote, so that bytes left unread, or
// room left unused, never keep the loop busy. Reads and writes never wait,
// and writes never raise SIGPIPE.
//
// Loop's thread only; both streams of a pair are scheduled on one loop. The
// callback may close or destroy the stream.
#ifndef PLATFORM_CF_SOCKET_STREAM_H_
#define PLATFORM_CF_SOCKET_STREAM_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/cf/mode.h"

namespace cf {

class RunLoop;
class RunLoopSource;
class SocketStreamCore;

enum class StreamStatus {
  kNotOpen,
  kOpening,
  kOpen,
  kReading,
  kWriting,
  kAtEnd,
  kClosed,
  kError,
};

enum StreamEvent : uint32_t {
  kStreamOpenCompleted = 1,
  kStreamHasBytesAvailable = 2,
  kStreamCanAcceptBytes = 4,
  kStreamErrorOccurred = 8,
  kStreamEndEncountered = 16,
};

// Error domains of stream errors: operating-system error numbers, status
// codes, secure-connection errors, service errors, kernel errors, name
// resolution (getaddrinfo's codes), proxy errors and network settings.
inline constexpr int kStreamErrorDomainPOSIX = 1;
inline constexpr int kStreamErrorDomainMacOSStatus = 2;
inline constexpr int kStreamErrorDomainSSL = 3;
inline constexpr int kStreamErrorDomainNetServices = 10;
inline constexpr int kStreamErrorDomainMach = 11;
inline constexpr int kStreamErrorDomainNetDB = 12;
inline constexpr int kStreamErrorDomainSOCKS = 13;
inline constexpr int kStreamErrorDomainSystemConfiguration = 14;

struct StreamError {
  int domain = 0;
  int code = 0;
};

// How a pair starts a secure connection. Without changes a client verifies
// the server's certificate chain against the system's trusted roots and the
// certificate's name against the host.
struct SSLSettings {
  // The server's end presents `certificate_file` (a PEM chain) and
  // `private_key_file`.
  bool is_server = false;
  std::string certificate_file;
  std::string private_key_file;
  // False accepts any certificate.
  bool validates_certificate_chain = true;
  // The name the server's certificate must carry; none: the host the pair
  // was made for, else the peer's address. An empty name is not checked.
  std::optional<std::string> peer_name;
};

class Stream {
 public:
  using Callback = std::function<void(StreamEvent event)>;

  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;
  virtual ~Stream();

  // The events (a mask of StreamEvent) that `callback` is to get.
  void SetClient(uint32_t events, Callback callback);
  void Schedule(RunLoop* loop, const ModeList& modes);
  void Unschedule(const ModeList& modes);
  // From kNotOpen to kOpening; open-completed follows. False otherwise.
  bool Open();
  void Close();
  // Starts a secure connection over the pair, on an open stream; both
  // streams of a pair are given the same settings, and the first call
  // starts it. Until it is established neither stream reports has-bytes or
  // can-accept; then both do. A failure is an error of
  // kStreamErrorDomainSSL. False when the stream is not open or the
  // settings cannot be used.
  bool SetSSLSettings(const SSLSettings& settings);

  StreamStatus status() const { return status_; }
  // Meaningful in kError.
  StreamError error() const { return error_; }
  // -1 once the descriptor is closed.
  int native_socket() const;

 protected:
  Stream(std::shared_ptr<SocketStreamCore> core, StreamEvent ready_event);

  // Whether there are bytes to read, or room to write.
  virtual bool Ready() const = 0;
  // No byte is left to read.
  virtual bool AtEnd() const = 0;

  // One recv or send by `io`, which never waits, of up to `length` bytes;
  // `*more` tells whether it moved them all. The stream may then report
  // again.
  template <typename Io>
  long Transfer(size_t length, bool* more, Io io);
  void Fail(StreamError error);

  const std::shared_ptr<SocketStreamCore> core_;

 private:
  friend class SocketStreamCore;

  // Queues what the stream now has to report.
  void Update();
  void Rearm();
  void Queue(uint32_t events);
  void Deliver();

  const StreamEvent ready_event_;
  StreamStatus status_ = StreamStatus::kNotOpen;
  StreamError error_;
  uint32_t client_events_ = 0;
  std::shared_ptr<const Callback> callback_;
  ModeSet modes_;
  std::unique_ptr<RunLoopSource> source_;
  uint32_t pending_ = 0;  // events queued for delivery
  bool armed_ = true;     // may report ready_event_
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class ReadStream : public Stream {
 public:
  // Up to `length` bytes: 0 when none are waiting or at the end, -1 on an
  // error or when the stream is not open.
  long Read(void* buffer, size_t length);
  bool HasBytesAvailable() const;

 private:
  friend class SocketStreamCore;
  explicit ReadStream(std::shared_ptr<SocketStreamCore> core);
  bool Ready() const override;
  bool AtEnd() const override;
};

class WriteStream : public Stream {
 public:
  // The bytes written, 0 when there is no room, -1 on an error or when the
  // stream is not open.
  long Write(const void* buffer, size_t length);
  bool CanAcceptBytes() const;

 private:
  friend class SocketStreamCore;
  explicit WriteStream(std::shared_ptr<SocketStreamCore> core);
  bool Ready() const override;
  bool AtEnd() const override;
};

struct StreamPair {
  std::unique_ptr<ReadStream> read;
  std::unique_ptr<WriteStream> write;
};

// Takes `fd`, a connected stream socket.
StreamPair CreateStreamPairWithSocket(int fd);
// A pair that connects to `host` (a name or address text) on `port` once a
// stream is opened: open-completed comes when the connection is made; a
// failure is an error, kStreamErrorDomainNetDB with getaddrinfo's code for
// the name, else the connection's error number.
StreamPair CreateStreamPairToHost(const std::string& host, uint16_t port);

}  // namespace cf

#endif  // PLATFORM_CF_SOCKET_STREAM_H_
