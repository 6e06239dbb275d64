// The phone's TCP client transport: it connects to one host through the
// data sender, frames and unframes messages, keeps the list of receivers
// (not owned; duplicates allowed) and dispatches connection events to all of
// them and messages to the receivers of their channel. Transport adds the
// handshake and AuthorizationTransport the authorisation on top.
//
// Main run loop only. Notifications walk a snapshot of the receivers,
// skipping any that left meanwhile.
#ifndef LUMORAIPHONE_SOURCES_TRANSPORT_BASETRANSPORT_H_
#define LUMORAIPHONE_SOURCES_TRANSPORT_BASETRANSPORT_H_

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "LumoraiPhone/Sources/transport/TransportDelegate.h"
#include "platform/cf/run_loop_timer.h"
#include "platform/dnssd/net_service.h"
#include "transport/iphone/DataSender.h"

namespace phone {

class BaseTransport : public DataSenderDelegate {
 public:
  BaseTransport();
  ~BaseTransport() override;
  BaseTransport(const BaseTransport&) = delete;
  BaseTransport& operator=(const BaseTransport&) = delete;

  // A receiver registered twice is notified twice; unregistering removes
  // every registration.
  void registerReceiver(TransportDelegate* receiver);
  void unregisterReceiver(TransportDelegate* receiver);

  int state() const { return state_; }
  void setState(int state) { state_ = state; }

  // `address` as stored in a socket address (network byte order), `port` in
  // host order. Requires state 0.
  virtual void connectToAddress(uint32_t address, uint16_t port);
  // The service's first usable IPv4 address and its port; a service
  // without one fails with -1.
  virtual void connectToService(const dnssd::NetService& service);
  // Ends the connection when there is one.
  virtual void disconnect();

  // Frames `data` for channel `id` and hands it to the data sender;
  // `timeout` in seconds, -1 none. The write is reported to the channel's
  // receivers with `tag`.
  void send(const std::vector<signed char>& data,
            uint32_t id,
            double timeout,
            long tag);
  // Both without a time-out and with tag 0.
  void send(const std::vector<signed char>& data, uint32_t id, double timeout);
  void send(const std::vector<signed char>& data, uint32_t id);

  // The host's IPv4 address (network byte order) and port; false without a
  // socket.
  bool getSocketAddress(uint32_t* address, uint16_t* port) const;

  // Whether what the subclass does before the connected state is done;
  // here, after telling every receiver transportWillConnect, yes.
  virtual bool isInitialTaskComplete();

  // DataSenderDelegate.
  void dataSenderDidConnect(DataSender* sender) override;
  void dataSenderDidDisconnect(DataSender* sender) override;
  void dataSenderConnectDidFailWithCode(DataSender* sender, int code) override;
  void dataSenderConnectionErrorWithCode(DataSender* sender, int code) override;
  void dataSenderReceiveData(DataSender* sender,
                             const std::vector<signed char>& data) override;
  void dataSenderDidWriteDataWithTag(DataSender* sender, long tag) override;

 protected:
  // A message arrived; here it goes to the receivers of its channel.
  virtual void packetReceivedWithID(uint32_t id,
                                    const std::vector<signed char>& data);
  void packetWrittenWithID(uint32_t id, long tag);
  // Stops what times the connection; called whenever a connection starts,
  // fails or ends.
  virtual void stopTimers() {}
  // Calls `notify` on every receiver still registered, in order.
  void notifyReceivers(const std::function<void(TransportDelegate*)>& notify);

  DataSender* sender() const { return sender_.get(); }

  // A one-shot timer of `seconds` on this run loop, in the default mode.
  static std::unique_ptr<cf::RunLoopTimer> StartTimer(
      double seconds,
      std::function<void()> fire);

 private:
  // The codec of one connection attempt.
  struct PrivateData;

  int state_ = kTransportStateDisconnected;
  std::unique_ptr<DataSender> sender_;
  std::vector<TransportDelegate*> receivers_;
  std::shared_ptr<PrivateData> privateData_;
  // Counts connection starts and ends, so that a dispatch loop notices that
  // a handler ended its connection.
  uint64_t connection_ = 0;
  // The channel and caller's tag of each write in flight, by the tag the
  // data sender reports.
  std::map<long, std::pair<uint32_t, long>> writes_;
  long next_write_ = 1;
};

}  // namespace phone

#endif  // LUMORAIPHONE_SOURCES_TRANSPORT_BASETRANSPORT_H_
