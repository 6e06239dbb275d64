/*
 * Supplies the default behaviour behind the socket interface: callbacks that do nothing, storage
 * for the delegate and user data, and factories for error records. A delegate overrides just what
 * it needs, but three defaults carry a decision: connections are refused, and a read or write that
 * times out closes the socket. The factories allocate with new, and whoever receives the record
 * must delete it or pass it on.
 */
#include "transport/tcp_tembrel_base.h"

#include <cerrno>
#include <cstring>

namespace transport {

namespace {

// The socket's own error domain.
constexpr int kTembrelErrorDomain = 1;

Error* SocketError(int code, const char* description) {
  return new Error{kTembrelErrorDomain, code, description};
}

}  // namespace

TembrelBase::Delegate::~Delegate() = default;

void TembrelBase::Delegate::onSocketWillDisconnectWithError(TembrelBase*,
                                                            Error*) {}

void TembrelBase::Delegate::onSocketDidDisconnect(TembrelBase*) {}

void TembrelBase::Delegate::onSocketDidAcceptNewSocket(TembrelBase*,
                                                       TembrelBase*) {}

// TembrelMac asks this for outgoing and accepted connections alike, so a delegate that does not
// override it gets neither.
bool TembrelBase::Delegate::onSocketWillConnect(TembrelBase*) {
  return false;
}

void TembrelBase::Delegate::onSocketDidConnectToHostPort(TembrelBase*,
                                                         const std::string&,
                                                         unsigned short) {}

void TembrelBase::Delegate::onSocketDidReadDataWithTag(
    TembrelBase*,
    std::vector<signed char>&,
    int) {}

void TembrelBase::Delegate::onSocketDidWriteDataWithTag(TembrelBase*, int) {}

int TembrelBase::Delegate::onSocketShouldTimeoutRead(TembrelBase*,
                                                     int,
                                                     int,
                                                     int) {
  // Negative closes the connection with the read time-out error; a delegate that tolerates slow
  // peers must override this.
  return -1;
}

int TembrelBase::Delegate::onSocketShouldTimeoutWrite(TembrelBase*,
                                                      int,
                                                      int,
                                                      int) {
  return -1;
}

TembrelBase::TembrelBase() = default;

// The delegate is borrowed, never deleted here, and has to stay valid for as long as the socket
// may call it.
TembrelBase::TembrelBase(Delegate* delegate) : delegate_(delegate) {}

TembrelBase::TembrelBase(Delegate* delegate, long user_data)
    : delegate_(delegate), user_data_(user_data) {}

void TembrelBase::WriteRealTimeData(const std::vector<signed char>& data,
                                    size_t /*max_waiting*/,
                                    long tag) {
  // The limit is ignored here, so nothing is dropped; -1 means the write never times out.
  WriteDataWithTimeout(data, -1, tag);
}

TembrelBase::~TembrelBase() = default;

void TembrelBase::Init(Delegate* delegate, long user_data) {
  delegate_ = delegate;
  user_data_ = user_data;
}

TembrelBase::Delegate* TembrelBase::GetDelegate() const {
  return delegate_;
}

void TembrelBase::SetDelegate(Delegate* delegate) {
  delegate_ = delegate;
}

long TembrelBase::GetUserData() const {
  return user_data_;
}

void TembrelBase::SetUserData(long user_data) {
  user_data_ = user_data;
}

Error* TembrelBase::getErrnoError() {
  // errno is copied before anything else, since the allocation and strerror below may change it.
  const int code = errno;
  return new Error{0, code, std::strerror(code)};
}

Error* TembrelBase::getConnectErrorWithCode(unsigned int code) {
  // The connect result becomes the code unchanged, so the same text goes with different codes.
  return SocketError(static_cast<int>(code),
                     "General CFSocket error while connect");
}

Error* TembrelBase::getAbortError() {
  return SocketError(1, "Connection canceled");
}

Error* TembrelBase::getSocketError() {
  // The fixed errors below and above use codes 1 to 5; -1 marks a failure with no closer cause.
  return SocketError(-1, "General socket error");
}

Error* TembrelBase::getConnectTimeoutError() {
  return SocketError(2, "Attempt to connect to host timed out");
}

Error* TembrelBase::getReadMaxedOutError() {
  return SocketError(3, "Read operation reached set maximum length");
}

Error* TembrelBase::getReadTimeoutError() {
  return SocketError(4, "Read operation timed out");
}

Error* TembrelBase::getWriteTimeoutError() {
  return SocketError(5, "Write operation timed out");
}

}  // namespace transport
