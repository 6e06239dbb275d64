// The host's side for tests of the phone: a listener on 127.0.0.1 and the
// scripted connection the phone makes to it. It answers the phone's
// handshake with the version it was given (with an information block from
// "2.0" on, as a host of that version does) and accepts the phone's
// authorisation request; the test sends and reads the channel messages.
// Uses only the shared wire code. Single-threaded: Poll() drives it.
#ifndef TESTS_PEER_SCRIPTED_HOST_H_
#define TESTS_PEER_SCRIPTED_HOST_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tests/peer/scripted_peer.h"

namespace transport {
namespace test {

class ScriptedHost {
 public:
  // `system_name` is what its information block calls its system.
  explicit ScriptedHost(const VersionWords& version,
                        std::string system_name = "Linux");
  ~ScriptedHost();
  ScriptedHost(const ScriptedHost&) = delete;
  ScriptedHost& operator=(const ScriptedHost&) = delete;

  // Where the phone connects; 0 when the listener could not be made.
  uint16_t port() const { return port_; }

  // Accepts the phone's connection, takes in what it sent and answers its
  // handshake and authorisation request, each once.
  void Poll();

  // The payloads the phone sent on channel `id`, in order.
  std::vector<std::vector<signed char>> Received(unsigned int id) const;
  // Nothing before the phone has connected.
  void Send(unsigned int id, const std::vector<signed char>& payload);
  // Ends the phone's connection.
  void Close();

 private:
  const VersionWords version_;
  const std::string system_name_;
  int listener_ = -1;
  uint16_t port_ = 0;
  std::unique_ptr<ScriptedPeer> peer_;
  bool answered_handshake_ = false;
  bool answered_authorization_ = false;
};

}  // namespace test
}  // namespace transport

#endif  // TESTS_PEER_SCRIPTED_HOST_H_
