/*
 * Runs one TCP connection at a time over a DataSender and turns its callbacks into notifications.
 * connectToAddress gives each attempt a fresh codec, send() frames a message and notes it in
 * writes_, and dataSenderReceiveData decodes the incoming bytes and passes each message to
 * packetReceivedWithID. The callbacks are virtual, so a subclass can put its own steps first and
 * call down here when they are done.
 */
#include "LumoraiPhone/Sources/transport/BaseTransport.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>

#include "LumoraiPhone/Sources/NSNetService+HeadsetExtension.h"
#include "LumoraiPhone/Sources/base/Log.h"
#include "base/logging.h"
#include "platform/cf/run_loop.h"
#include "transport/frame_format.h"
#include "transport/protocol_decoder.h"
#include "transport/protocol_encoder.h"

namespace phone {

// Replaced as a whole for each attempt, so bytes of a frame cut off by the last connection cannot
// mix with the next one. `payload` is the buffer that each decoded message is written to.
struct BaseTransport::PrivateData {
  transport::ProtocolDecoder decoder;
  transport::ProtocolEncoder encoder;
  std::vector<char> payload =
      std::vector<char>(transport::kMaxReceivePayloadSize);
};

BaseTransport::BaseTransport() : sender_(std::make_unique<DataSender>(this)) {}

// The delayed reports that send() queues for oversized messages capture `this`, so they must not
// outlive the transport.
BaseTransport::~BaseTransport() {
  cf::RunLoop::Current()->CancelPerforms(this);
}

void BaseTransport::registerReceiver(TransportDelegate* receiver) {
  receivers_.push_back(receiver);
}

void BaseTransport::unregisterReceiver(TransportDelegate* receiver) {
  receivers_.erase(std::remove(receivers_.begin(), receivers_.end(), receiver),
                   receivers_.end());
}

void BaseTransport::notifyReceivers(
    const std::function<void(TransportDelegate*)>& notify) {
  // A receiver destroyed by an earlier handler has unregistered itself, and the look-up in the
  // live list keeps its stale pointer from being called. One registered during the walk first
  // hears the next event.
  const std::vector<TransportDelegate*> snapshot = receivers_;
  for (TransportDelegate* receiver : snapshot) {
    if (std::find(receivers_.begin(), receivers_.end(), receiver) !=
        receivers_.end())
      notify(receiver);
  }
}

void BaseTransport::connectToAddress(uint32_t address, uint16_t port) {
  char dotted[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &address, dotted, sizeof(dotted));
  PHONE_LOG(kLogInfo, "%s:%d", dotted, port);
  CHECK(state_ == kTransportStateDisconnected)
      << "self.state == kTransportStateDisconnected";
  if (state_ != kTransportStateDisconnected)
    return;
  // What the last attempt left is dropped before the sender starts. next_write_ runs on, so a late
  // report of an old write finds no entry in writes_ and cannot be taken for a new one.
  stopTimers();
  ++connection_;
  privateData_ = std::make_shared<PrivateData>();
  writes_.clear();
  state_ = kTransportStateConnecting;
  sender_->connectToAddress(address, port);
}

void BaseTransport::connectToService(const dnssd::NetService& service) {
  PHONE_LOG(kLogInfo, "Service: %s", service.name.c_str());
  const cf::SocketAddress* address = ip4Address(service);
  if (!address) {
    // Goes through the virtual callback so that the subclasses clear their flags as well; state_
    // is not touched, as no attempt began.
    dataSenderConnectDidFailWithCode(sender_.get(), -1);
    return;
  }
  connectToAddress(
      reinterpret_cast<const sockaddr_in*>(&address->storage)->sin_addr.s_addr,
      static_cast<uint16_t>(service.port));
}

void BaseTransport::disconnect() {
  if (state_ == kTransportStateDisconnected)
    return;
  PHONE_LOG(kLogInfo, "Disconnecting");
  stopTimers();
  ++connection_;
  // Set before the sender is told, so that a callback made from its disconnect() sees the
  // connection as ended and a nested disconnect() returns at once.
  state_ = kTransportStateDisconnected;
  sender_->disconnect();
}

void BaseTransport::send(const std::vector<signed char>& data,
                         uint32_t id,
                         double timeout,
                         long tag) {
  // There is no codec before the first connectToAddress, and a message sent then is dropped
  // without a report. The state is not checked, because the handshake and the authorisation send
  // while still connecting.
  if (!privateData_)
    return;
  unsigned long length = 0;
  if (!privateData_->encoder.encode(id,
                                    reinterpret_cast<const char*>(data.data()),
                                    data.size(), &length)) {
    // Too large to frame: nothing is sent, but a sender waiting for the
    // report gets it, on a later pass as for a write.
    PHONE_LOG(kLogError, "Message %u of %zu bytes is too large to send", id,
              data.size());
    cf::RunLoop::Current()->PerformAfterDelay(
        this, cf::Duration::zero(), {cf::kCommonModes},
        [this, id, tag] { packetWrittenWithID(id, tag); });
    return;
  }
  const std::vector<uint8_t>& frame = privateData_->encoder.frame();
  // Callers' tags may repeat, so the sender gets a running number instead. With next_write_ at 7,
  // channel 13001 and tag 0, writes_[7] holds {13001, 0}, and the sender's report of 7 becomes
  // packetWrittenWithID(13001, 0).
  const long write = next_write_++;
  writes_[write] = {id, tag};
  sender_->send(Tembrel::Data(frame.begin(), frame.end()), timeout, write);
}

void BaseTransport::send(const std::vector<signed char>& data,
                         uint32_t id,
                         double) {
  send(data, id, -1, 0);
}

void BaseTransport::send(const std::vector<signed char>& data, uint32_t id) {
  send(data, id, -1, 0);
}

std::unique_ptr<cf::RunLoopTimer> BaseTransport::StartTimer(
    double seconds,
    std::function<void()> fire) {
  cf::RunLoop* loop = cf::RunLoop::Current();
  auto timer = std::make_unique<cf::RunLoopTimer>(
      loop, loop->Now() + cf::Seconds(seconds), cf::Duration::zero(),
      std::move(fire));
  timer->Add({cf::kDefaultMode});
  return timer;
}

bool BaseTransport::getSocketAddress(uint32_t* address, uint16_t* port) const {
  const std::optional<cf::SocketAddress> peer = sender_->copySocketAddress();
  if (!peer || peer->family() != AF_INET)
    return false;
  const auto* in = reinterpret_cast<const sockaddr_in*>(&peer->storage);
  *address = in->sin_addr.s_addr;
  *port = ntohs(in->sin_port);
  return true;
}

bool BaseTransport::isInitialTaskComplete() {
  notifyReceivers([this](TransportDelegate* receiver) {
    receiver->transportWillConnect(this);
  });
  return true;
}

void BaseTransport::packetReceivedWithID(uint32_t id,
                                         const std::vector<signed char>& data) {
  notifyReceivers([&](TransportDelegate* receiver) {
    if (receiver->msgid() == id)
      receiver->packetReceivedWithID(data, id);
  });
}

void BaseTransport::packetWrittenWithID(uint32_t id, long tag) {
  notifyReceivers([&](TransportDelegate* receiver) {
    if (receiver->msgid() == id)
      receiver->packetWrittenWithID(id, tag);
  });
}

void BaseTransport::dataSenderDidConnect(DataSender*) {
  // Set before the receivers are told, since BasePacketReceiver::send drops what a handler sends
  // in any other state.
  state_ = kTransportStateConnected;
  notifyReceivers([this](TransportDelegate* receiver) {
    receiver->transportDidConnect(this);
  });
}

void BaseTransport::dataSenderDidDisconnect(DataSender*) {
  stopTimers();
  ++connection_;
  // Already disconnected when the receivers hear of it, so a handler may call connectToAddress,
  // which requires this state.
  state_ = kTransportStateDisconnected;
  notifyReceivers([this](TransportDelegate* receiver) {
    receiver->transportDidDisconnect(this);
  });
}

// Leaves state_ and connection_ alone; the subclasses' own failure paths follow it with
// disconnect().
void BaseTransport::dataSenderConnectDidFailWithCode(DataSender*, int code) {
  stopTimers();
  notifyReceivers([code](TransportDelegate* receiver) {
    receiver->connectFailedWithCode(code);
  });
}

void BaseTransport::dataSenderConnectionErrorWithCode(DataSender*, int code) {
  stopTimers();
  notifyReceivers([code](TransportDelegate* receiver) {
    receiver->connectionErrorWithCode(code);
  });
}

void BaseTransport::dataSenderReceiveData(
    DataSender*,
    const std::vector<signed char>& data) {
  // Held for the loop: a handler that reconnects replaces the codec.
  const std::shared_ptr<PrivateData> codec = privateData_;
  if (!codec)
    return;
  // Remembered to notice a change made by a handler. If two frames arrive together at connection_
  // 4 and the first one's handler disconnects, the counter becomes 5 and the second frame is not
  // dispatched.
  const uint64_t connection = connection_;
  codec->decoder.collect(reinterpret_cast<const char*>(data.data()),
                         data.size());
  unsigned int id = 0;
  unsigned long length = 0;
  // Frames after one whose handler ended the connection are not for anyone.
  while (connection == connection_ &&
         codec->decoder.decode(&id, codec->payload.data(), &length)) {
    packetReceivedWithID(
        id, std::vector<signed char>(codec->payload.data(),
                                     codec->payload.data() + length));
  }
}

void BaseTransport::dataSenderDidWriteDataWithTag(DataSender*, long tag) {
  const auto write = writes_.find(tag);
  if (write == writes_.end())
    return;
  // Copied out and erased before the report, because a handler that reconnects clears writes_ and
  // would leave the iterator invalid.
  const auto [id, caller_tag] = write->second;
  writes_.erase(write);
  packetWrittenWithID(id, caller_tag);
}

}  // namespace phone
