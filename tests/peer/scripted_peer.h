// A scripted phone for host tests: it speaks frames, sends a handshake with
// the id, version, PIN and information block the test chooses, sends
// messages or raw bytes, and records every message the host sends and
// whether the host closed the connection. The link beneath is TCP to
// 127.0.0.1 (ConnectPeer) or an in-memory bearer (FakeConnection). It uses
// only the shared wire code, none of the phone program's classes.
// Single-threaded.
#ifndef TESTS_PEER_SCRIPTED_PEER_H_
#define TESTS_PEER_SCRIPTED_PEER_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "transport/handshake.h"
#include "transport/protocol_decoder.h"
#include "transport/protocol_encoder.h"

class DictionaryValue;

namespace transport {
namespace test {

class ScriptedPeer {
 public:
  struct Message {
    unsigned int id;
    std::vector<signed char> payload;
  };

  virtual ~ScriptedPeer();
  ScriptedPeer(const ScriptedPeer&) = delete;
  ScriptedPeer& operator=(const ScriptedPeer&) = delete;

  // The phone's handshake: id, version words, PIN, then |info| unless null.
  void SendHandshake(uint32_t app_id,
                     const VersionWords& version,
                     uint32_t pin,
                     const DictionaryValue* info);
  // One frame.
  void SendMessage(unsigned int id, const std::vector<signed char>& payload);
  // Bytes as they stand, frames or not.
  virtual void SendBytes(const std::vector<uint8_t>& bytes) = 0;

  // Takes in what the host has sent so far, without waiting.
  virtual void Poll() = 0;
  // Ends the connection from the phone's side.
  virtual void Close() = 0;
  // Ends it abruptly: a reset where there is a socket, else as Close().
  virtual void Reset() { Close(); }

  // Every message the host sent, in order.
  const std::vector<Message>& received() const { return received_; }
  // The ids of received(), for compact assertions.
  std::vector<unsigned int> received_ids() const;
  // The host ended the connection.
  bool closed() const { return closed_; }

 protected:
  ScriptedPeer();

  // Bytes from the host.
  void OnBytes(const uint8_t* data, size_t size);
  void OnClosed() { closed_ = true; }

 private:
  ProtocolEncoder encoder_;
  ProtocolDecoder decoder_;
  std::vector<char> buffer_;
  std::vector<Message> received_;
  bool closed_ = false;
};

// A peer connected to 127.0.0.1:|port|; null when the connection failed.
std::unique_ptr<ScriptedPeer> ConnectPeer(unsigned short port);
// The same over the next connection waiting on |listener| (non-blocking),
// for tests of the phone, where the scripted side plays the host; null when
// none is waiting.
std::unique_ptr<ScriptedPeer> AcceptPeer(int listener);

// The information block a phone sends: the shared keys and "DeviceModel".
std::unique_ptr<DictionaryValue> PhoneInfo(uint32_t app_id,
                                           const VersionWords& version);

// The reason word of a disconnect notice; -1 when |message| is none.
long DisconnectReason(const ScriptedPeer::Message& message);

// The version words of a peer version, 65535 marking the end.
VersionWords PeerVersion(uint32_t major,
                         uint32_t minor,
                         uint32_t patch = 65535,
                         uint32_t build = 65535);

}  // namespace test
}  // namespace transport

#endif  // TESTS_PEER_SCRIPTED_PEER_H_
