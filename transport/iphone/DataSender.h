// Stands between the phone's transport and its socket: one socket per
// connection attempt to an IPv4 address, one all-available read pending
// while connected, frames written only while connected, and the write
// time-out policy: a packet that has not started by its time-out is given
// up and reported as written, a started one gets 0.2 s more at a time until
// 4 s in all have been granted, when the connection is closed.
//
// Main run loop only; the delegate is called synchronously from the
// socket's callbacks.
#ifndef TRANSPORT_IPHONE_DATASENDER_H_
#define TRANSPORT_IPHONE_DATASENDER_H_

#include <cstdint>
#include <memory>
#include <optional>

#include "platform/cf/socket.h"
#include "transport/iphone/Tembrel.h"

namespace phone {

class DataSender;

class DataSenderDelegate {
 public:
  virtual ~DataSenderDelegate() = default;
  // The TCP connection is open.
  virtual void dataSenderDidConnect(DataSender* sender) = 0;
  // An open connection has ended.
  virtual void dataSenderDidDisconnect(DataSender* sender) = 0;
  // The attempt failed before the connection opened: the socket error's
  // code, -1 when it failed at once.
  virtual void dataSenderConnectDidFailWithCode(DataSender* sender,
                                                int code) = 0;
  // An open connection is closing because of an error; the code is 0.
  virtual void dataSenderConnectionErrorWithCode(DataSender* sender,
                                                 int code) = 0;
  // Bytes arrived, any amount.
  virtual void dataSenderReceiveData(DataSender* sender,
                                     const Tembrel::Data& data) = 0;
  // A packet counts as sent: written in full, or given up by the policy.
  virtual void dataSenderDidWriteDataWithTag(DataSender* sender, long tag) = 0;
};

class DataSender : public Tembrel::Delegate {
 public:
  explicit DataSender(DataSenderDelegate* delegate);
  ~DataSender() override;
  DataSender(const DataSender&) = delete;
  DataSender& operator=(const DataSender&) = delete;

  // `address` as stored in a socket address (network byte order), `port`
  // in host order; 2 s connect time-out.
  void connectToAddress(uint32_t address, uint16_t port);
  // Only while connected; otherwise the data is dropped without a report.
  // Time-outs in seconds, negative for none.
  void send(Tembrel::Data data, double timeout, long tag);
  // Both send without a time-out and with tag 0.
  void send(Tembrel::Data data, double timeout);
  void send(Tembrel::Data data);
  // Ends the connection; an open one reports dataSenderDidDisconnect.
  void disconnect();
  // Drops the socket without telling the delegate.
  void close();

  // The peer's address; none without a socket.
  std::optional<cf::SocketAddress> copySocketAddress() const;
  const std::shared_ptr<Tembrel>& tembrel() const { return tembrel_; }
  bool connected() const { return connected_; }

  // Tembrel::Delegate.
  void onSocketDidConnectToHostPort(Tembrel* sock,
                                    const std::string& host,
                                    uint16_t port) override;
  void onSocketDidReadDataWithTag(Tembrel* sock,
                                  Tembrel::Data& data,
                                  long tag) override;
  void onSocketDidWriteDataWithTag(Tembrel* sock, long tag) override;
  // The write time-out policy.
  double onSocketShouldTimeoutWriteWithTag(Tembrel* sock,
                                           long tag,
                                           double elapsed,
                                           size_t bytes_done) override;
  double onSocketShouldTimeoutReadWithTag(Tembrel* sock,
                                          long tag,
                                          double elapsed,
                                          size_t bytes_done) override;
  void onSocketWillDisconnectWithError(Tembrel* sock,
                                       const TembrelError* error) override;
  void onSocketDidDisconnect(Tembrel* sock) override;

 private:
  void doCompleteWriteWithTag(long tag);
  // The next all-available read, while the connection lasts.
  void readNext();

  std::shared_ptr<Tembrel> tembrel_;
  DataSenderDelegate* delegate_;  // not owned
  bool connected_ = false;
};

}  // namespace phone

#endif  // TRANSPORT_IPHONE_DATASENDER_H_
