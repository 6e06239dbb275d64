/*
 * Joins a host-side bearer and a scripted phone through a shared Link, without sockets or threads.
 * Bytes from the host reach the peer at once, inside SendData(), while bytes from the peer queue
 * in to_host until Pump() hands them to the delegate. The host's close requests also wait for
 * Pump(), but a close by the peer takes effect immediately; both end in Link::Close().
 */
#include "tests/peer/fake_connection.h"

#include <cstdint>
#include <vector>

namespace transport {
namespace test {

// What both ends share; it outlives whichever end goes first.
struct FakeConnection::Link {
  // Plain pointers that own nothing: ~Bearer() and ~FakeConnection() clear them, so null means
  // that end is gone.
  Bearer* bearer = nullptr;
  Peer* peer = nullptr;
  DataBearer::Delegate* delegate = nullptr;
  std::vector<signed char> to_host;
  // Set by the first ReceiveData() and not cleared again, so one call lets all later deliveries
  // through.
  bool reading = false;
  bool close_requested = false;
  bool closed = false;
  int receive_calls = 0;
  int send_calls = 0;

  // Like the socket's: the owner may delete the bearer inside
  // did-disconnect, so that call comes last.
  void Close(bool with_report);
};

class FakeConnection::Peer : public ScriptedPeer {
 public:
  explicit Peer(std::shared_ptr<Link> link) : link_(std::move(link)) {}

  void SendBytes(const std::vector<uint8_t>& bytes) override {
    if (!link_->closed)
      link_->to_host.insert(link_->to_host.end(), bytes.begin(), bytes.end());
  }
  // Bytes arrive as the host sends them.
  void Poll() override {}
  void Close() override;

  void FromHost(const std::vector<signed char>& bytes) {
    OnBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  }
  void HostClosed() { OnClosed(); }

 private:
  std::shared_ptr<Link> link_;
};

class FakeConnection::Bearer : public DataBearer {
 public:
  explicit Bearer(std::shared_ptr<Link> link) : link_(std::move(link)) {
    link_->bearer = this;
  }
  ~Bearer() override { link_->bearer = nullptr; }

  void SetDelegate(Delegate* delegate) override { link_->delegate = delegate; }
  bool StartListen() override { return false; }
  void StopListen() override {}
  bool Disconnect() override { return DisconnectAfterWriting(); }
  bool DisconnectAfterWriting() override {
    // Only noted here. From now on SendData() still counts calls and answers true, but delivers
    // nothing.
    link_->close_requested = true;
    return true;
  }
  bool SendData(const std::vector<signed char>& data, int) override {
    ++link_->send_calls;
    if (!link_->close_requested && !link_->closed && link_->peer)
      link_->peer->FromHost(data);
    return true;
  }
  void ReceiveData() override {
    ++link_->receive_calls;
    link_->reading = true;
  }
  std::string GetLocalHost() const override { return "127.0.0.1"; }
  unsigned short GetLocalPort() const override { return 1; }
  std::string GetRemoteHost() const override { return "127.0.0.1"; }
  unsigned short GetRemotePort() const override { return 50000; }

 private:
  std::shared_ptr<Link> link_;
};

void FakeConnection::Link::Close(bool with_report) {
  if (closed)
    return;
  // Set before any callback, so a Close() reached from inside one returns at once.
  closed = true;
  if (peer)
    peer->HostClosed();
  DataBearer* closing = bearer;
  DataBearer::Delegate* to = delegate;
  // Without a bearer or delegate there is no one to report to on the host side, though the peer
  // has already been told.
  if (!closing || !to)
    return;
  if (with_report)
    to->onDataBearerWillDisconnectWithError(closing, nullptr);
  to->onDataBearerDidDisconnect(closing);
}

void FakeConnection::Peer::Close() {
  // Bytes the host has not yet been given are lost when the peer closes.
  link_->to_host.clear();
  link_->Close(true);
}

FakeConnection::FakeConnection()
    : link_(std::make_shared<Link>()),
      bearer_(std::make_unique<Bearer>(link_)),
      peer_(std::make_unique<Peer>(link_)) {
  link_->peer = peer_.get();
}

FakeConnection::~FakeConnection() {
  // The host may keep its bearer longer than this object; SendData() then finds no peer and
  // delivers nothing.
  link_->peer = nullptr;
}

std::unique_ptr<DataBearer> FakeConnection::TakeBearer() {
  return std::move(bearer_);
}

void FakeConnection::Open() {
  if (link_->bearer && link_->delegate)
    link_->delegate->onDataBearerDidConnect(link_->bearer);
}

void FakeConnection::Pump() {
  if (link_->reading && !link_->closed && !link_->to_host.empty() &&
      link_->bearer && link_->delegate) {
    std::vector<signed char> bytes;
    // Emptying the queue before the callback leaves anything the peer sends during it for the next
    // Pump().
    bytes.swap(link_->to_host);
    link_->delegate->onDataBearerDidReceiveData(link_->bearer, bytes);
  }
  // Checked after delivery, so a close the host asks for while handling these bytes happens in the
  // same Pump(), reported by did-disconnect alone.
  if (link_->close_requested)
    link_->Close(false);
}

void FakeConnection::PeerClose() {
  peer_->Close();
}

ScriptedPeer& FakeConnection::peer() {
  return *peer_;
}

bool FakeConnection::bearer_alive() const {
  return link_->bearer != nullptr;
}

int FakeConnection::receive_calls() const {
  return link_->receive_calls;
}

int FakeConnection::send_calls() const {
  return link_->send_calls;
}

}  // namespace test
}  // namespace transport
