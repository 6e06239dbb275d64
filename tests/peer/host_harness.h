// Connects scripted phones to a host transport and runs the host until a
// condition holds, so that one host test can run over the in-memory link
// and over TCP on 127.0.0.1 alike.
#ifndef TESTS_PEER_HOST_HARNESS_H_
#define TESTS_PEER_HOST_HARNESS_H_

#include <functional>
#include <memory>
#include <vector>

#include "tests/peer/fake_connection.h"
#include "tests/peer/scripted_peer.h"

namespace transport {

class Transport;

namespace test {

class HostHarness {
 public:
  virtual ~HostHarness() = default;

  // A phone whose connection |transport| has accepted; owned by the
  // harness.
  virtual ScriptedPeer* ConnectPhone() = 0;
  // Runs the host and takes in what the phones received until |done| holds
  // or nothing more can happen; returns |done|'s last answer.
  virtual bool RunUntil(const std::function<bool()>& done) = 0;
  // Runs until whatever is in flight has been handled.
  void RunPending() {
    RunUntil([] { return false; });
  }
  // Runs until |actual| equals |expected|, or settles when |expected| is
  // empty, so that tests wait for what they expect and no longer.
  template <typename T>
  void RunUntilEqual(const T& actual, const T& expected) {
    RunUntil([&] { return !expected.empty() && actual == expected; });
  }
};

// In memory: each phone is a FakeConnection handed to |transport| as an
// accepted connection.
class FakeHostHarness : public HostHarness {
 public:
  explicit FakeHostHarness(Transport* transport);
  ~FakeHostHarness() override;

  ScriptedPeer* ConnectPhone() override;
  bool RunUntil(const std::function<bool()>& done) override;

 private:
  Transport* transport_;
  std::vector<std::unique_ptr<FakeConnection>> connections_;
};

// Over TCP: |transport| listens on a port of its choosing and each phone
// connects to 127.0.0.1 there. The host runs on this thread's run loop.
class TcpHostHarness : public HostHarness {
 public:
  explicit TcpHostHarness(Transport* transport);
  ~TcpHostHarness() override;

  ScriptedPeer* ConnectPhone() override;
  // Nothing more can happen once a few quiet passes in a row brought the
  // phones nothing new; gives up after ten seconds.
  bool RunUntil(const std::function<bool()>& done) override;

 private:
  // Takes in what the phones received; true when anything was new.
  bool PollPhones();

  Transport* transport_;
  std::vector<std::unique_ptr<ScriptedPeer>> phones_;
};

// Gives |transport| the host program's application id and version.
void ConfigureAsHost(Transport* transport);

// Host tests run once per kind of harness.
using HarnessFactory = std::unique_ptr<HostHarness> (*)(Transport* transport);
std::unique_ptr<HostHarness> MakeFakeHarness(Transport* transport);
std::unique_ptr<HostHarness> MakeTcpHarness(Transport* transport);

}  // namespace test
}  // namespace transport

#endif  // TESTS_PEER_HOST_HARNESS_H_
