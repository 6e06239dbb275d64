// The data bearer over the host's run-loop TCP socket: one listens for the
// transport, and every accepted connection gets one of its own, which the
// transport hands to a message bearer. It keeps exactly one read pending,
// turns socket events into bearer events and logs each connection event.
// Main run loop only.
#ifndef TRANSPORT_SOCKET_DATA_BEARER_H_
#define TRANSPORT_SOCKET_DATA_BEARER_H_

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "transport/data_bearer.h"
#include "transport/tcp_tembrel_base.h"

namespace transport {

class SocketDataBearer : public DataBearer, public TembrelBase::Delegate {
 public:
  SocketDataBearer();
  ~SocketDataBearer() override;
  SocketDataBearer(const SocketDataBearer&) = delete;
  SocketDataBearer& operator=(const SocketDataBearer&) = delete;

  // Listens on |port| (0 lets the system choose) over IPv4 and IPv6. On
  // failure |error|, when given, receives a record the caller owns.
  bool StartListen(unsigned short port, Error** error);
  // Takes an accepted socket and becomes its delegate.
  void AttachToTembrel(std::unique_ptr<TembrelBase> socket);

  // DataBearer:
  void SetDelegate(DataBearer::Delegate* delegate) override;
  bool StartListen() override;
  void StopListen() override;
  bool Disconnect() override;
  bool DisconnectAfterWriting() override;
  bool SendData(const std::vector<signed char>& data, int timeout) override;
  bool SendRealTimeData(const std::vector<signed char>& data,
                        size_t max_waiting) override;
  void ReceiveData() override;
  std::string GetLocalHost() const override;
  unsigned short GetLocalPort() const override;
  std::string GetRemoteHost() const override;
  unsigned short GetRemotePort() const override;

  // TembrelBase::Delegate:
  void onSocketDidAcceptNewSocket(TembrelBase* listener,
                                  TembrelBase* new_socket) override;
  bool onSocketWillConnect(TembrelBase* sock) override;
  void onSocketDidConnectToHostPort(TembrelBase* sock,
                                    const std::string& host,
                                    unsigned short port) override;
  void onSocketWillDisconnectWithError(TembrelBase* sock,
                                       Error* error) override;
  void onSocketDidDisconnect(TembrelBase* sock) override;
  void onSocketDidReadDataWithTag(TembrelBase* sock,
                                  std::vector<signed char>& data,
                                  int tag) override;
  // The host sets no time-outs; should one run out, it is extended.
  int onSocketShouldTimeoutRead(TembrelBase* sock,
                                int tag,
                                int elapsed,
                                int bytes_done) override;
  int onSocketShouldTimeoutWrite(TembrelBase* sock,
                                 int tag,
                                 int elapsed,
                                 int bytes_done) override;

 private:
  // Replaces the socket, which is closed without a report.
  void SetSocket(std::unique_ptr<TembrelBase> socket);

  std::unique_ptr<TembrelBase> socket_;
  DataBearer::Delegate* delegate_ = nullptr;
  bool read_pending_ = false;
  bool listening_ = false;
};

// The log form of an error: "<Error: 0x...> Code: c. Domain: d.
// Description: text", or "<Error: (null)>".
std::ostream& operator<<(std::ostream& out, const Error* error);

}  // namespace transport

#endif  // TRANSPORT_SOCKET_DATA_BEARER_H_
