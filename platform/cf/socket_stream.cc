#include "platform/cf/socket_stream.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/cf/fd_watch.h"
#include "platform/cf/run_loop_source.h"

namespace cf {

// What the two streams of a pair share: the descriptor, its edge watch and
// what the edges told about it.
class SocketStreamCore {
 public:
  explicit SocketStreamCore(int fd) : fd_(fd) {}
  ~SocketStreamCore() { Shut(); }

  static StreamPair MakePair(int fd) {
    auto core = std::make_shared<SocketStreamCore>(fd);
    StreamPair pair;
    pair.read.reset(new ReadStream(core));
    pair.write.reset(new WriteStream(core));
    core->read_ = pair.read.get();
    core->write_ = pair.write.get();
    return pair;
  }

  // A stream of the pair was scheduled on `loop`, or left it.
  void Attach(RunLoop* loop) {
    if (!watch_) {
      watch_ = FdWatch::CreateEdge(loop, fd_,
                                   [this](uint32_t events) { OnEdge(events); });
    }
    ++attached_;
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

  int fd_;
  bool read_hint_ = false;    // bytes may be waiting
  bool write_hint_ = false;   // there may be room
  bool peer_closed_ = false;  // no more bytes will arrive
  Stream* read_ = nullptr;
  Stream* write_ = nullptr;

 private:
  void OnEdge(uint32_t events) {
    if (events & FdWatch::kError) {
      int error = 0;
      socklen_t length = sizeof(error);
      getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &length);
      if (error != 0) {
        for (Stream* stream : {read_, write_}) {
          if (stream)
            stream->Fail(error);
        }
      }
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
    watch_.reset();
    if (fd_ >= 0)
      close(fd_);
    fd_ = -1;
  }

  std::unique_ptr<FdWatch> watch_;
  int attached_ = 0;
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
    Fail(errno);
    return -1;
  }
  // Moving less than asked for emptied or filled the socket: the next edge
  // tells of more.
  *more = n > 0 && static_cast<size_t>(n) == length;
  Rearm();
  return n < 0 ? 0 : n;
}

void Stream::Fail(int error_number) {
  if (status_ == StreamStatus::kClosed || status_ == StreamStatus::kError)
    return;
  status_ = StreamStatus::kError;
  error_ = {kStreamErrorDomainPOSIX, error_number};
  Queue(kStreamErrorOccurred);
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
  if (length == 0)
    return 0;
  return Transfer(length, &core_->read_hint_, [&] {
    ssize_t n = recv(core_->fd_, buffer, length, MSG_DONTWAIT);
    if (n == 0)
      core_->peer_closed_ = true;
    return n;
  });
}

bool ReadStream::HasBytesAvailable() const {
  return status() == StreamStatus::kOpen && core_->read_hint_;
}

bool ReadStream::Ready() const {
  return core_->read_hint_;
}

bool ReadStream::AtEnd() const {
  return core_->peer_closed_ && !core_->read_hint_;
}

WriteStream::WriteStream(std::shared_ptr<SocketStreamCore> core)
    : Stream(std::move(core), kStreamCanAcceptBytes) {}

long WriteStream::Write(const void* buffer, size_t length) {
  if (status() != StreamStatus::kOpen)
    return -1;
  if (length == 0)
    return 0;
  return Transfer(length, &core_->write_hint_, [&] {
    return send(core_->fd_, buffer, length, MSG_DONTWAIT | MSG_NOSIGNAL);
  });
}

bool WriteStream::CanAcceptBytes() const {
  return status() == StreamStatus::kOpen && core_->write_hint_;
}

bool WriteStream::Ready() const {
  return core_->write_hint_;
}

bool WriteStream::AtEnd() const {
  return false;
}

StreamPair CreateStreamPairWithSocket(int fd) {
  return SocketStreamCore::MakePair(fd);
}

}  // namespace cf
