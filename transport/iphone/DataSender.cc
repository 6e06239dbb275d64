/*
 * Runs one TCP connection at a time, with a new socket object for each attempt, and turns the
 * socket's callbacks into the delegate's events. connected_ separates the two kinds of failure:
 * before the socket reports its connection an error is a failed attempt, afterwards it is a
 * connection error followed by a disconnect. close() leaves connected_ alone, so that disconnect()
 * and onSocketDidDisconnect() can still tell whether there is an end to report.
 */
#include "transport/iphone/DataSender.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <utility>

#include "LumoraiPhone/Sources/base/Log.h"
#include "base/logging.h"

namespace phone {

namespace {

// The write time-out policy's figures: the whole time a started packet is
// given, and each extension (a single-precision constant, widened).
constexpr double kWriteGiveUpSeconds = 4.0;
constexpr double kWriteExtensionSeconds = 0.2f;
constexpr double kConnectTimeoutSeconds = 2.0;

}  // namespace

DataSender::DataSender(DataSenderDelegate* delegate) : delegate_(delegate) {}

DataSender::~DataSender() {
  close();
}

void DataSender::connectToAddress(uint32_t address, uint16_t port) {
  char dotted[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &address, dotted, sizeof(dotted));
  PHONE_LOG(kLogInfo, "%s:%d", dotted, port);
  CHECK(!connected_ && !tembrel_)
      << "Attempting to connect while connected. Disconnect first.";
  if (connected_ || tembrel_)
    return;
  cf::SocketAddress socket_address;
  auto* in = reinterpret_cast<sockaddr_in*>(&socket_address.storage);
  in->sin_family = AF_INET;
  in->sin_port = htons(port);
  // Already in network byte order, unlike the port, so it is stored without swapping.
  in->sin_addr.s_addr = address;
  socket_address.length = sizeof(sockaddr_in);

  tembrel_ = Tembrel::Create(this);
  // A new socket starts out with the default mode alone; this has to be changed before the
  // connection attempt registers anything with the loop.
  tembrel_->setRunLoopModes({cf::kCommonModes});
  std::optional<TembrelError> error;
  tembrel_->connectToAddress(socket_address, kConnectTimeoutSeconds, &error);
  if (error) {
    PHONE_LOG(kLogError, "%s", DescribeError(&*error).c_str());
    // With the socket gone first, the delegate may start another attempt from inside the call.
    close();
    delegate_->dataSenderConnectDidFailWithCode(this, -1);
  }
}

void DataSender::send(Tembrel::Data data, double timeout, long tag) {
  if (connected_)
    tembrel_->writeData(std::move(data), timeout, tag);
}

void DataSender::send(Tembrel::Data data, double) {
  send(std::move(data), -1, 0);
}

void DataSender::send(Tembrel::Data data) {
  send(std::move(data), -1, 0);
}

void DataSender::disconnect() {
  PHONE_LOG(kLogInfo, "Disconnecting");
  // close() silences the socket before closing it, so onSocketDidDisconnect() will not come and
  // the report has to be made here.
  close();
  if (connected_) {
    // Cleared before the call, so that a delegate calling disconnect() again is not told twice.
    connected_ = false;
    delegate_->dataSenderDidDisconnect(this);
  }
}

void DataSender::close() {
  PHONE_LOG(kLogInfo, "Cleaning");
  // Taken off the socket first, so that its own closing does not come back
  // here; the socket goes when the last reference does.
  std::shared_ptr<Tembrel> sock = std::move(tembrel_);
  if (sock) {
    sock->setDelegate(nullptr);
    sock->disconnect();
  }
}

std::optional<cf::SocketAddress> DataSender::copySocketAddress() const {
  if (!tembrel_ || !tembrel_->getCFSocket())
    return std::nullopt;
  return tembrel_->getCFSocket()->PeerAddress();
}

void DataSender::readNext() {
  // The delegate may have ended the connection in the callback before.
  if (tembrel_ && connected_)
    tembrel_->readDataWithTimeout(-1, 0);
}

void DataSender::onSocketDidConnectToHostPort(Tembrel*,
                                              const std::string& host,
                                              uint16_t port) {
  PHONE_LOG(kLogInfo, "Connected to %s:%d", host.c_str(), port);
  // Set before the delegate is told, because send() drops its data while this is false.
  connected_ = true;
  delegate_->dataSenderDidConnect(this);
  readNext();
}

void DataSender::onSocketDidReadDataWithTag(Tembrel*,
                                            Tembrel::Data& data,
                                            long) {
  delegate_->dataSenderReceiveData(this, data);
  readNext();
}

void DataSender::onSocketDidWriteDataWithTag(Tembrel*, long tag) {
  doCompleteWriteWithTag(tag);
}

void DataSender::doCompleteWriteWithTag(long tag) {
  delegate_->dataSenderDidWriteDataWithTag(this, tag);
}

double DataSender::onSocketShouldTimeoutWriteWithTag(Tembrel*,
                                                     long tag,
                                                     double elapsed,
                                                     size_t bytes_done) {
  // Tested first, so at 4 s even a packet of which nothing has left ends the connection,
  // unreported.
  if (elapsed >= kWriteGiveUpSeconds)
    return -1.0;
  // With a time-out of 0.1 s the elapsed time runs 0.1, 0.3, 0.5 and so on; at about 3.9 one more
  // extension is granted, and at 4.1 the test above ends it.
  if (bytes_done != 0)
    return kWriteExtensionSeconds;
  // Nothing of it has left: count it as sent and go on with the next.
  doCompleteWriteWithTag(tag);
  return 0.0;
}

double DataSender::onSocketShouldTimeoutReadWithTag(Tembrel*,
                                                    long,
                                                    double,
                                                    size_t) {
  return 1.0;
}

void DataSender::onSocketWillDisconnectWithError(Tembrel*,
                                                 const TembrelError* error) {
  PHONE_LOG(kLogInfo, "Disconnect with error.\n%s",
            DescribeError(error).c_str());
  // The peer's ordinary close arrives here too. After a failed attempt tembrel_ is still set
  // during the delegate's call, so a new attempt has to wait until onSocketDidDisconnect() has
  // run.
  if (connected_)
    delegate_->dataSenderConnectionErrorWithCode(this, 0);
  else
    delegate_->dataSenderConnectDidFailWithCode(this, error ? error->code : 0);
}

void DataSender::onSocketDidDisconnect(Tembrel*) {
  PHONE_LOG(kLogInfo, "Disconnected");
  close();
  if (connected_) {
    connected_ = false;
    delegate_->dataSenderDidDisconnect(this);
  }
}

}  // namespace phone
