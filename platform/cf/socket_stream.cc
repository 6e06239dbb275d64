#include "platform/cf/socket_stream.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <utility>

#include "platform/cf/fd_watch.h"
#include "platform/cf/host_connector.h"
#include "platform/cf/run_loop.h"
#include "platform/cf/run_loop_source.h"
#include "platform/cf/tls_session.h"

namespace cf {

// What the two streams of a pair share: the descriptor, its edge watch and
// what the edges told about it; for a pair made for a host, the host and,
// until it is connected, the connector.
class SocketStreamCore {
 public:
  SocketStreamCore(int fd, std::string host, uint16_t port)
      : fd_(fd), host_(std::move(host)), port_(port) {}
  ~SocketStreamCore() { Shut(); }

  static StreamPair MakePair(int fd, std::string host, uint16_t port) {
    auto core = std::make_shared<SocketStreamCore>(fd, std::move(host), port);
    StreamPair pair;
    pair.read.reset(new ReadStream(core));
    pair.write.reset(new WriteStream(core));
    core->read_ = pair.read.get();
    core->write_ = pair.write.get();
    return pair;
  }

  // A stream of the pair was scheduled on `loop`, or left it.
  void Attach(RunLoop* loop) {
    loop_ = loop;
    Watch();
    ++attached_;
  }

  // A pair made for a host has no descriptor until it is connected.
  bool Connecting() const { return fd_ < 0 && !host_.empty(); }
  // Opening a stream of such a pair starts the connection; open-completed
  // follows it.
  void StartConnecting() {
    if (connector_)
      return;
    connector_ = std::make_unique<HostConnector>(
        loop_ ? loop_ : RunLoop::Current(), host_, port_,
        [this](int fd, StreamError error) { OnConnected(fd, error); });
  }
  void Detach() {
    if (--attached_ == 0)
      watch_.reset();
  }

  // `stream` is closed; the descriptor goes with the second one.
  void Forget(Stream* stream) {
    if (read_ == stream)
      read_ = nullptr;
    if (write_ == stream)
      write_ = nullptr;
    if (!read_ && !write_)
      Shut();
  }

  // Starts the secure connection; true when it is under way.
  bool StartTLS(const SSLSettings& settings) {
    if (tls_)
      return true;
    tls_ = TlsSession::Create(fd_, settings, host_);
    if (!tls_)
      return false;
    Handshake();
    return true;
  }

  // A secure connection is being set up: no stream is ready.
  bool Securing() const { return tls_ && !tls_->established(); }

  // One read or write through the secure connection, as recv or send would
  // do it; `*hint` tells whether more may be moved without waiting.
  long SecureTransfer(Stream* stream,
                      void* buffer,
                      size_t length,
                      bool reading,
                      bool* hint) {
    size_t moved = 0;
    const TlsSession::Result result = reading
                                          ? tls_->Read(buffer, length, &moved)
                                          : tls_->Write(buffer, length, &moved);
    // A record may hold more than was asked for, and the socket may hold
    // more records: only a wait says that nothing is left.
    *hint = result == TlsSession::Result::kDone;
    if (result == TlsSession::Result::kClosed)
      peer_closed_ = true;
    stream->Rearm();
    if (result == TlsSession::Result::kFailed) {
      stream->Fail(tls_->error());
      return -1;
    }
    return static_cast<long>(moved);
  }

  bool HasPendingBytes() const { return tls_ && tls_->HasPending(); }
  bool Secured() const { return tls_ != nullptr; }

  int fd_;
  bool read_hint_ = false;    // bytes may be waiting
  bool write_hint_ = false;   // there may be room
  bool peer_closed_ = false;  // no more bytes will arrive
  Stream* read_ = nullptr;
  Stream* write_ = nullptr;

 private:
  void Watch() {
    if (!watch_ && fd_ >= 0 && loop_) {
      watch_ = FdWatch::CreateEdge(loop_, fd_,
                                   [this](uint32_t events) { OnEdge(events); });
    }
  }

  void OnConnected(int fd, StreamError error) {
    connector_.reset();
    if (fd < 0) {
      ForEachStream([error](Stream* stream) { stream->Fail(error); });
      return;
    }
    fd_ = fd;
    if (attached_ > 0)
      Watch();
    ForEachStream([](Stream* stream) {
      if (stream->status_ == StreamStatus::kOpening)
        stream->Queue(kStreamOpenCompleted);
    });
  }

  void ForEachStream(const std::function<void(Stream*)>& fn) {
    for (Stream* stream : {read_, write_}) {
      if (stream)
        fn(stream);
    }
  }

  // The next step of setting up the secure connection; once it is
  // established both streams may report again.
  void Handshake() {
    switch (tls_->Handshake()) {
      case TlsSession::Result::kDone:
        read_hint_ = write_hint_ = true;
        ForEachStream([](Stream* stream) { stream->Rearm(); });
        break;
      case TlsSession::Result::kWantRead:
      case TlsSession::Result::kWantWrite:
        break;
      case TlsSession::Result::kClosed:
        ForEachStream([](Stream* stream) {
          stream->Fail({kStreamErrorDomainPOSIX, ECONNRESET});
        });
        break;
      case TlsSession::Result::kFailed:
        ForEachStream([this](Stream* stream) { stream->Fail(tls_->error()); });
        break;
    }
  }

  void OnEdge(uint32_t events) {
    if (events & FdWatch::kError) {
      int error = 0;
      socklen_t length = sizeof(error);
      getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &length);
      if (error != 0) {
        for (Stream* stream : {read_, write_}) {
          if (stream)
            stream->Fail({kStreamErrorDomainPOSIX, error});
        }
      }
    }
    if (Securing()) {
      Handshake();
      return;
    }
    if (events & FdWatch::kHangUp) {
      // Readable at the end too: only a peek tells bytes from the end.
      peer_closed_ = true;
      char byte;
      read_hint_ = recv(fd_, &byte, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
    } else if (events & FdWatch::kReadable) {
      read_hint_ = true;
    }
    if (events & FdWatch::kWritable)
      write_hint_ = true;
    for (Stream* stream : {read_, write_}) {
      if (stream)
        stream->Update();
    }
  }

  void Shut() {
    connector_.reset();
    watch_.reset();
    if (fd_ >= 0)
      close(fd_);
    fd_ = -1;
  }

  const std::string host_;
  const uint16_t port_;
  RunLoop* loop_ = nullptr;
  std::unique_ptr<HostConnector> connector_;
  std::unique_ptr<FdWatch> watch_;
  int attached_ = 0;
  std::unique_ptr<TlsSession> tls_;
};

Stream::Stream(std::shared_ptr<SocketStreamCore> core, StreamEvent ready_event)
    : core_(std::move(core)), ready_event_(ready_event) {}

Stream::~Stream() {
  *alive_ = false;
  Close();
}

void Stream::SetClient(uint32_t events, Callback callback) {
  client_events_ = events;
  callback_ = std::make_shared<const Callback>(std::move(callback));
  Update();
}

void Stream::Schedule(RunLoop* loop, const ModeList& modes) {
  if (status_ == StreamStatus::kClosed)
    return;
  if (!source_) {
    source_ = std::make_unique<RunLoopSource>(loop, [this] { Deliver(); });
    core_->Attach(loop);
  }
  modes_.Add(modes);
  source_->Add(modes);
  if (pending_)
    source_->Signal();
}

void Stream::Unschedule(const ModeList& modes) {
  if (!source_)
    return;
  modes_.Remove(modes);
  source_->Remove(modes);
  if (modes_.empty()) {
    source_.reset();
    core_->Detach();
  }
}

bool Stream::Open() {
  if (status_ != StreamStatus::kNotOpen)
    return false;
  status_ = StreamStatus::kOpening;
  if (core_->Connecting())
    core_->StartConnecting();
  else
    Queue(kStreamOpenCompleted);
  return true;
}

void Stream::Close() {
  if (status_ == StreamStatus::kClosed)
    return;
  status_ = StreamStatus::kClosed;
  pending_ = 0;
  if (source_) {
    source_.reset();
    modes_ = ModeSet();
    core_->Detach();
  }
  core_->Forget(this);
}

int Stream::native_socket() const {
  return core_->fd_;
}

void Stream::Rearm() {
  armed_ = true;
  Update();
}

template <typename Io>
long Stream::Transfer(size_t length, bool* more, Io io) {
  ssize_t n;
  do {
    n = io();
  } while (n < 0 && errno == EINTR);
  if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
    Fail({kStreamErrorDomainPOSIX, errno});
    return -1;
  }
  // Moving less than asked for emptied or filled the socket: the next edge
  // tells of more.
  *more = n > 0 && static_cast<size_t>(n) == length;
  Rearm();
  return n < 0 ? 0 : n;
}

void Stream::Fail(StreamError error) {
  if (status_ == StreamStatus::kClosed || status_ == StreamStatus::kError)
    return;
  status_ = StreamStatus::kError;
  error_ = error;
  Queue(kStreamErrorOccurred);
}

bool Stream::SetSSLSettings(const SSLSettings& settings) {
  return status_ == StreamStatus::kOpen && core_->StartTLS(settings);
}

void Stream::Update() {
  if (status_ != StreamStatus::kOpen)
    return;
  if (AtEnd()) {
    status_ = StreamStatus::kAtEnd;
    Queue(kStreamEndEncountered);
  } else if (armed_ && Ready() && (client_events_ & ready_event_)) {
    armed_ = false;
    Queue(ready_event_);
  }
}

void Stream::Queue(uint32_t events) {
  pending_ |= events;
  if (source_)
    source_->Signal();
}

void Stream::Deliver() {
  static constexpr StreamEvent kOrder[] = {
      kStreamOpenCompleted, kStreamHasBytesAvailable, kStreamCanAcceptBytes,
      kStreamEndEncountered, kStreamErrorOccurred};
  std::shared_ptr<bool> alive = alive_;
  uint32_t events = std::exchange(pending_, 0);
  for (StreamEvent event : kOrder) {
    if (!(events & event))
      continue;
    events &= ~event;
    if (event == kStreamOpenCompleted) {
      if (status_ != StreamStatus::kOpening)
        continue;
      status_ = StreamStatus::kOpen;
    } else if (event == ready_event_ &&
               (status_ != StreamStatus::kOpen || !Ready())) {
      // The owner took the bytes or the room since; wait for more.
      armed_ = true;
      continue;
    }
    if (!(client_events_ & event))
      continue;
    std::shared_ptr<const Callback> callback = callback_;
    (*callback)(event);
    if (!*alive || status_ == StreamStatus::kClosed)
      return;
    if (!source_) {
      // Unscheduled by the callback: the rest waits for the next schedule.
      pending_ |= events;
      return;
    }
  }
  Update();
}

ReadStream::ReadStream(std::shared_ptr<SocketStreamCore> core)
    : Stream(std::move(core), kStreamHasBytesAvailable) {}

long ReadStream::Read(void* buffer, size_t length) {
  if (status() == StreamStatus::kAtEnd)
    return 0;
  if (status() != StreamStatus::kOpen)
    return -1;
  if (length == 0 || core_->Securing())
    return 0;
  if (core_->Secured()) {
    return core_->SecureTransfer(this, buffer, length, true,
                                 &core_->read_hint_);
  }
  return Transfer(length, &core_->read_hint_, [&] {
    ssize_t n = recv(core_->fd_, buffer, length, MSG_DONTWAIT);
    if (n == 0)
      core_->peer_closed_ = true;
    return n;
  });
}

bool ReadStream::HasBytesAvailable() const {
  return status() == StreamStatus::kOpen && Ready();
}

bool ReadStream::Ready() const {
  return !core_->Securing() && (core_->read_hint_ || core_->HasPendingBytes());
}

bool ReadStream::AtEnd() const {
  return core_->peer_closed_ && !core_->read_hint_ && !core_->HasPendingBytes();
}

WriteStream::WriteStream(std::shared_ptr<SocketStreamCore> core)
    : Stream(std::move(core), kStreamCanAcceptBytes) {}

long WriteStream::Write(const void* buffer, size_t length) {
  if (status() != StreamStatus::kOpen)
    return -1;
  if (length == 0 || core_->Securing())
    return 0;
  if (core_->Secured()) {
    return core_->SecureTransfer(this, const_cast<void*>(buffer), length, false,
                                 &core_->write_hint_);
  }
  return Transfer(length, &core_->write_hint_, [&] {
    return send(core_->fd_, buffer, length, MSG_DONTWAIT | MSG_NOSIGNAL);
  });
}

bool WriteStream::CanAcceptBytes() const {
  return status() == StreamStatus::kOpen && Ready();
}

bool WriteStream::Ready() const {
  return !core_->Securing() && core_->write_hint_;
}

bool WriteStream::AtEnd() const {
  return false;
}

StreamPair CreateStreamPairWithSocket(int fd) {
  return SocketStreamCore::MakePair(fd, std::string(), 0);
}

StreamPair CreateStreamPairToHost(const std::string& host, uint16_t port) {
  return SocketStreamCore::MakePair(-1, host, port);
}

}  // namespace cf
