/*
 * Wraps a TCP descriptor and turns its readiness into callbacks on a run loop. Create makes a
 * non-blocking socket that owns its descriptor and has a watch; SetAddress or Connect then picks
 * the event to wait for, and the owner adds modes. The watch calls OnReady, which reports the
 * outcome of a connect or hands out accepted connections. Wrap borrows a descriptor, without watch
 * or callback.
 */
#include "platform/cf/socket.h"

#include <netinet/in.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/cf/fd_watch.h"

namespace cf {

std::unique_ptr<Socket> Socket::Create(RunLoop* loop,
                                       int family,
                                       Kind kind,
                                       Callback callback) {
  int fd =
      socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
  if (fd < 0)
    return nullptr;
  if (family == AF_INET6) {
    int on = 1;
    // Keeps IPv4 traffic off this socket, so that an IPv4 socket can listen on the same port
    // beside it.
    setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof(on));
  }
  std::unique_ptr<Socket> socket(new Socket(fd, true));
  socket->kind_ = kind;
  socket->callback_ = std::make_shared<const Callback>(std::move(callback));
  Socket* self = socket.get();
  socket->watch_ = std::make_unique<FdWatch>(
      loop, fd, [self](uint32_t) { self->OnReady(); });
  return socket;
}

std::unique_ptr<Socket> Socket::Wrap(int fd) {
  return std::unique_ptr<Socket>(new Socket(fd, false));
}

Socket::Socket(int fd, bool owned) : fd_(fd), owned_(owned) {}

// An OnReady still on the stack shares this flag and learns from it that the members are gone.
Socket::~Socket() {
  *alive_ = false;
  Invalidate();
}

void Socket::Add(const ModeList& modes) {
  if (watch_)
    watch_->Add(modes);
}

void Socket::Remove(const ModeList& modes) {
  if (watch_)
    watch_->Remove(modes);
}

void Socket::Detach() {
  watch_.reset();
}

void Socket::Attach(RunLoop* loop) {
  if (watch_ || !callback_)
    return;
  Socket* self = this;
  watch_ = std::make_unique<FdWatch>(loop, fd_,
                                     [self](uint32_t) { self->OnReady(); });
  // Restores the events last set, even while detached. Modes went with the old watch, so the
  // caller must add them again.
  watch_->SetEvents(events_);
}

void Socket::SetEvents(uint32_t events) {
  events_ = events;
  if (watch_)
    watch_->SetEvents(events);
}

int Socket::SetAddress(const SocketAddress& address) {
  if (bind(fd_, address.get(), address.length) != 0 ||
      listen(fd_, SOMAXCONN) != 0) {
    return errno;
  }
  if (watch_)
    SetEvents(FdWatch::kReadable);
  return 0;
}

void Socket::ResumeAccepting() {
  if (kind_ == Kind::kListen && fd_ >= 0)
    SetEvents(FdWatch::kReadable);
}

int Socket::Connect(const SocketAddress& address) {
  // A non-blocking connect normally gives EINPROGRESS; the result then comes through OnReady.
  if (connect(fd_, address.get(), address.length) != 0 &&
      errno != EINPROGRESS) {
    return errno;
  }
  // Writable once the attempt has ended, either way.
  if (watch_)
    SetEvents(FdWatch::kWritable);
  return 0;
}

std::optional<SocketAddress> Socket::LocalAddress() const {
  return Address(getsockname);
}

std::optional<SocketAddress> Socket::PeerAddress() const {
  return Address(getpeername);
}

std::optional<SocketAddress> Socket::Address(int (*get)(int,
                                                        sockaddr*,
                                                        socklen_t*)) const {
  SocketAddress address;
  address.length = sizeof(address.storage);
  if (fd_ < 0 || get(fd_, reinterpret_cast<sockaddr*>(&address.storage),
                     &address.length) != 0) {
    return std::nullopt;
  }
  return address;
}

// The caller now owns the descriptor; with fd_ at -1, a later Invalidate closes nothing.
int Socket::ReleaseNative() {
  watch_.reset();
  return std::exchange(fd_, -1);
}

void Socket::Invalidate() {
  // The watch goes before its descriptor is closed, as the number may be reused at once.
  watch_.reset();
  int fd = std::exchange(fd_, -1);
  if (owned_ && fd >= 0)
    close(fd);
}

void Socket::OnReady() {
  std::shared_ptr<const Callback> callback = callback_;
  std::shared_ptr<bool> alive = alive_;
  if (kind_ == Kind::kConnect) {
    int error = 0;
    socklen_t length = sizeof(error);
    if (getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
      error = errno;
    // A connected socket stays writable and would report again on each pass. This precedes the
    // callback, which may destroy the socket.
    SetEvents(0);
    (*callback)(error);
    return;
  }
  // Every connection waiting, unless the callback ends the socket.
  while (*alive && fd_ >= 0) {
    // The loop tests the shared flag first, since fd_ cannot be read once a callback has destroyed
    // the socket.
    int fd = accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED)
        continue;
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS ||
          errno == ENOMEM) {
        // The connection stays queued and the socket readable: watching on
        // would spin until the owner resumes.
        const int error = errno;
        // The error is passed negated, so EMFILE (24) arrives as -24 and cannot be mistaken for a
        // descriptor.
        SetEvents(0);
        (*callback)(-error);
      }
      // EAGAIN, an empty queue, also ends here with the watch still on.
      return;
    }
    (*callback)(fd);
  }
}

}  // namespace cf
