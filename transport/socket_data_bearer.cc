/*
 * Connects a socket to a delegate: requests go down to socket_, and its events come back up as
 * bearer events. The same class serves as listener and as connection, and listening_ decides which
 * closing event is reported. Reading is a loop in which each arrival is handed to the delegate and
 * then the next read is requested. Without a socket, sending and closing do nothing yet still
 * return true.
 */
#include "transport/socket_data_bearer.h"

#include "base/logging.h"
#include "platform/cf/run_loop.h"
#include "transport/tcp_tembrel_mac.h"

namespace transport {

namespace {

// Neither the host's reads nor its writes carry a tag.
constexpr long kNoTag = 0;

// Extension granted to a read or write whose time-out ran out.
constexpr int kTimeoutExtensionSeconds = 500;

}  // namespace

SocketDataBearer::SocketDataBearer() = default;

SocketDataBearer::~SocketDataBearer() {
  // Goes through SetSocket() so that the socket loses its delegate before it is destroyed and
  // cannot call into a bearer that is being torn down.
  SetSocket(nullptr);
}

void SocketDataBearer::SetSocket(std::unique_ptr<TembrelBase> socket) {
  // A socket reports its closing while it is destroyed; nobody is left to
  // hear it.
  if (socket_ && socket_ != socket)
    socket_->SetDelegate(nullptr);
  // The old socket is destroyed by this assignment, so its delegate has to be cleared before it.
  socket_ = std::move(socket);
  if (socket_)
    socket_->SetDelegate(this);
}

bool SocketDataBearer::StartListen(unsigned short port, Error** error) {
  // Set before the socket is opened, so that an event raised during the call already finds the
  // bearer marked as a listener.
  listening_ = true;
  SetSocket(std::make_unique<TembrelMac>());
  const bool listening = socket_->AcceptOnPort(port, error);
  if (listening && delegate_)
    delegate_->onDataBearerDidStartListen(this);
  return listening;
}

void SocketDataBearer::AttachToTembrel(std::unique_ptr<TembrelBase> socket) {
  SetSocket(std::move(socket));
}

void SocketDataBearer::SetDelegate(DataBearer::Delegate* delegate) {
  delegate_ = delegate;
}

bool SocketDataBearer::StartListen() {
  // The record is owned by this caller, which has no way to pass it on; deleting null is harmless
  // when there was no error.
  Error* error = nullptr;
  const bool listening = StartListen(0, &error);
  delete error;
  return listening;
}

void SocketDataBearer::StopListen() {
  // The socket reports its closing from inside Disconnect, while the flag
  // still says this is the listener.
  if (socket_)
    socket_->Disconnect();
  listening_ = false;
}

bool SocketDataBearer::Disconnect() {
  if (socket_)
    socket_->Disconnect();
  return true;
}

bool SocketDataBearer::DisconnectAfterWriting() {
  if (socket_)
    socket_->DisconnectAfterWriting();
  return true;
}

bool SocketDataBearer::SendData(const std::vector<signed char>& data,
                                int timeout) {
  // The result does not tell whether the data was written: it is true even without a socket.
  if (socket_)
    socket_->WriteDataWithTimeout(data, timeout, kNoTag);
  return true;
}

bool SocketDataBearer::SendRealTimeData(const std::vector<signed char>& data,
                                        size_t max_waiting) {
  if (socket_)
    socket_->WriteRealTimeData(data, max_waiting, kNoTag);
  return true;
}

void SocketDataBearer::ReceiveData() {
  // Keeps a single read outstanding, so repeated calls are harmless.
  if (read_pending_ || !socket_)
    return;
  socket_->ReadDataWithTimeout(-1, kNoTag);
  read_pending_ = true;
}

std::string SocketDataBearer::GetLocalHost() const {
  return socket_ ? socket_->LocalHost() : std::string();
}

unsigned short SocketDataBearer::GetLocalPort() const {
  return socket_ ? socket_->LocalPort() : 0;
}

std::string SocketDataBearer::GetRemoteHost() const {
  return socket_ ? socket_->RemoteHost() : std::string();
}

unsigned short SocketDataBearer::GetRemotePort() const {
  return socket_ ? socket_->RemotePort() : 0;
}

void SocketDataBearer::onSocketDidAcceptNewSocket(TembrelBase* listener,
                                                  TembrelBase* new_socket) {
  LOG(INFO) << "onSocketDidAcceptNewSocket(" << listener << ", " << new_socket
            << ")";
  if (!delegate_) {
    // Nobody would own the connection: refuse it, and delete the socket
    // once the listener is done with it.
    new_socket->SetDelegate(nullptr);
    cf::RunLoop::Current()->Post([new_socket] { delete new_socket; });
    return;
  }
  // The new bearer owns the socket from here on, and release() hands the bearer itself to the
  // delegate. It starts with no delegate and no read, so the receiver has to call SetDelegate()
  // and ReceiveData() on it.
  auto accepted = std::make_unique<SocketDataBearer>();
  accepted->AttachToTembrel(std::unique_ptr<TembrelBase>(new_socket));
  delegate_->onDataBearerDidAcceptNewDataBearer(this, accepted.release());
}

bool SocketDataBearer::onSocketWillConnect(TembrelBase* /*sock*/) {
  LOG(INFO) << "Socket will connect";
  return true;
}

void SocketDataBearer::onSocketDidConnectToHostPort(TembrelBase* /*sock*/,
                                                    const std::string& host,
                                                    unsigned short port) {
  LOG(INFO) << "Socket connected to " << host << ":" << port;
  if (delegate_)
    delegate_->onDataBearerDidConnect(this);
}

// The error is only logged and passed on; this bearer neither keeps nor deletes it.
void SocketDataBearer::onSocketWillDisconnectWithError(TembrelBase* /*sock*/,
                                                       Error* error) {
  LOG(INFO) << "Socket will be closed with error " << error;
  if (delegate_)
    delegate_->onDataBearerWillDisconnectWithError(this, error);
}

void SocketDataBearer::onSocketDidDisconnect(TembrelBase* /*sock*/) {
  LOG(INFO) << "Socket disconnected";
  // The delegate may delete this bearer here; nothing may follow.
  if (!delegate_)
    return;
  if (listening_)
    delegate_->onDataBearerDidStopListen(this);
  else
    delegate_->onDataBearerDidDisconnect(this);
}

void SocketDataBearer::onSocketDidReadDataWithTag(
    TembrelBase* /*sock*/,
    std::vector<signed char>& data,
    int /*tag*/) {
  // The pending flag is still set while the delegate runs, so a ReceiveData() call from inside the
  // event does nothing and the next read is requested once, below. Members are used after the
  // event, so the delegate must not delete this bearer from it.
  if (delegate_)
    delegate_->onDataBearerDidReceiveData(this, data);
  read_pending_ = false;
  ReceiveData();
}

int SocketDataBearer::onSocketShouldTimeoutRead(TembrelBase* /*sock*/,
                                                int /*tag*/,
                                                int /*elapsed*/,
                                                int /*bytes_done*/) {
  // The same extension is granted each time, whatever has elapsed, so a time-out alone does not
  // end the read.
  return kTimeoutExtensionSeconds;
}

int SocketDataBearer::onSocketShouldTimeoutWrite(TembrelBase* /*sock*/,
                                                 int /*tag*/,
                                                 int /*elapsed*/,
                                                 int /*bytes_done*/) {
  return kTimeoutExtensionSeconds;
}

// Without this overload, streaming an error pointer would print just its address.
std::ostream& operator<<(std::ostream& out, const Error* error) {
  if (!error)
    return out << "<Error: (null)>";
  // The cast to void pointer selects the stream's own address output; without it this operator
  // would call itself without end.
  return out << "<Error: 0x" << static_cast<const void*>(error) << ">"
             << " Code: " << error->code << "."
             << " Domain: " << error->domain << "."
             << " Description: " << error->description;
}

}  // namespace transport
