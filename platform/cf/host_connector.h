// Connects to a host given by name or address text without waiting: the
// name is resolved on a helper thread, then its addresses are tried in
// turn. The socket streams use it for a pair made for a host. Loop's thread
// only, apart from the resolver's own thread.
#ifndef PLATFORM_CF_HOST_CONNECTOR_H_
#define PLATFORM_CF_HOST_CONNECTOR_H_

#include <cerrno>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/cf/socket.h"
#include "platform/cf/socket_stream.h"

namespace cf {

class RunLoop;

class HostConnector {
 public:
  // The connected descriptor (non-blocking, close-on-exec), or -1 and why:
  // getaddrinfo's code in kStreamErrorDomainNetDB, or the last attempt's
  // error number.
  using Callback = std::function<void(int fd, StreamError error)>;

  // Starts at once; `done` runs once, on a later pass of `loop`, and may
  // destroy the connector.
  HostConnector(RunLoop* loop,
                const std::string& host,
                uint16_t port,
                Callback done);
  // Returns at once, also while the name is being resolved: the lookup ends
  // on its own thread and nothing is reported afterwards.
  ~HostConnector();
  HostConnector(const HostConnector&) = delete;
  HostConnector& operator=(const HostConnector&) = delete;

  // |hook| runs on the resolver's thread of each connector made afterwards,
  // before the lookup; tests hold a lookup up with it. Null removes it.
  static void SetResolveHookForTesting(std::function<void()> hook);

 private:
  // Shared by the connector and its resolver's thread, which may outlive it.
  struct Lookup {
    bool Abandoned();

    std::mutex lock;
    bool abandoned = false;
  };

  void OnResolved(int code, const std::vector<SocketAddress>& addresses);
  void TryNext();
  void OnAttempt(int code);
  void Report(int fd, StreamError error);

  RunLoop* const loop_;
  Callback done_;
  std::vector<SocketAddress> addresses_;
  size_t next_ = 0;
  int last_error_ = ECONNREFUSED;
  std::unique_ptr<Socket> attempt_;
  const std::shared_ptr<Lookup> lookup_ = std::make_shared<Lookup>();
};

}  // namespace cf

#endif  // PLATFORM_CF_HOST_CONNECTOR_H_
