// An in-memory connection for host tests that need no socket: the host side
// is a DataBearer, the phone side a ScriptedPeer. Bytes cross and a close
// the host asked for happens only in Pump(), as on a later run-loop pass, so
// the host never hears of its own requests inside the call that made them.
// The bearer may be deleted by its owner at any time; the connection
// outlives it. Single-threaded.
#ifndef TESTS_PEER_FAKE_CONNECTION_H_
#define TESTS_PEER_FAKE_CONNECTION_H_

#include <memory>
#include <string>

#include "tests/peer/scripted_peer.h"
#include "transport/data_bearer.h"

namespace transport {
namespace test {

class FakeConnection {
 public:
  FakeConnection();
  ~FakeConnection();
  FakeConnection(const FakeConnection&) = delete;
  FakeConnection& operator=(const FakeConnection&) = delete;

  // The host's end, handed over once; its owner may delete it.
  std::unique_ptr<DataBearer> TakeBearer();

  // Both directions are open: the bearer reports did-connect.
  void Open();
  // Delivers what the peer sent while the host reads, then performs a close
  // the host asked for.
  void Pump();
  // The peer ends the connection: will-disconnect with no error, then
  // did-disconnect.
  void PeerClose();

  ScriptedPeer& peer();
  // The host's bearer still exists.
  bool bearer_alive() const;
  // Calls of the bearer's ReceiveData and SendData.
  int receive_calls() const;
  int send_calls() const;

 private:
  struct Link;
  class Bearer;
  class Peer;

  std::shared_ptr<Link> link_;
  std::unique_ptr<Bearer> bearer_;
  std::unique_ptr<Peer> peer_;
};

}  // namespace test
}  // namespace transport

#endif  // TESTS_PEER_FAKE_CONNECTION_H_
