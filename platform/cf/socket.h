// Stream sockets on a run loop, for listening and for connecting. A
// listening socket reports each accepted connection with its new
// descriptor (non-blocking, close-on-exec), which the callback then owns;
// when the system is out of descriptors or memory it reports the negated
// error number instead and watches no more until ResumeAccepting(). A
// connecting socket reports once, with the error number of the attempt (0
// when connected). Reports come on passes in the socket's modes.
//
// Loop's thread only. The callback may destroy the socket.
#ifndef PLATFORM_CF_SOCKET_H_
#define PLATFORM_CF_SOCKET_H_

#include <sys/socket.h>

#include <functional>
#include <memory>
#include <optional>

#include "platform/cf/mode.h"

namespace cf {

class FdWatch;
class RunLoop;

// A socket address as the kernel takes and gives it.
struct SocketAddress {
  sockaddr_storage storage = {};
  socklen_t length = 0;

  const sockaddr* get() const {
    return reinterpret_cast<const sockaddr*>(&storage);
  }
  int family() const { return storage.ss_family; }
};

class Socket {
 public:
  enum class Kind { kListen, kConnect };
  using Callback = std::function<void(int value)>;

  // A TCP socket of `family` (AF_INET or AF_INET6; an IPv6 socket carries
  // IPv6 only, so that both families can listen on one port). Null when the
  // descriptor cannot be made; errno says why.
  static std::unique_ptr<Socket> Create(RunLoop* loop,
                                        int family,
                                        Kind kind,
                                        Callback callback);
  // Wraps a descriptor that something else owns, to read its addresses. It
  // reports nothing and never closes the descriptor.
  static std::unique_ptr<Socket> Wrap(int fd);

  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  ~Socket();

  void Add(const ModeList& modes);
  void Remove(const ModeList& modes);
  // Moving to another loop: Detach on the old loop's thread, then Attach on
  // the new one's; the socket reports nothing in between.
  void Detach();
  void Attach(RunLoop* loop);

  // Binds to `address` and listens: 0, or the error number.
  int SetAddress(const SocketAddress& address);
  // A listening socket watches for connections again after reporting a
  // lack of descriptors or memory.
  void ResumeAccepting();
  // Starts connecting without waiting: 0 when the attempt is under way and
  // its outcome will be reported, else the error number.
  int Connect(const SocketAddress& address);

  std::optional<SocketAddress> LocalAddress() const;
  std::optional<SocketAddress> PeerAddress() const;

  bool valid() const { return fd_ >= 0; }
  int native() const { return fd_; }
  // Hands the descriptor over: the socket becomes invalid without closing
  // it.
  int ReleaseNative();
  // Stops reporting and closes the descriptor that the socket owns.
  void Invalidate();

 private:
  Socket(int fd, bool owned);
  // The address that `get` (getsockname or getpeername) gives.
  std::optional<SocketAddress> Address(int (*get)(int,
                                                  sockaddr*,
                                                  socklen_t*)) const;
  void OnReady();
  void SetEvents(uint32_t events);

  int fd_;
  const bool owned_;
  Kind kind_ = Kind::kListen;
  std::shared_ptr<const Callback> callback_;
  std::unique_ptr<FdWatch> watch_;
  uint32_t events_ = 0;  // what the watch asks for
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace cf

#endif  // PLATFORM_CF_SOCKET_H_
