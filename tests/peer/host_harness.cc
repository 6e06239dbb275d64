/*
 * Connects scripted phones to a host Transport, either through in-memory connections or through a
 * listening port. ConnectPhone() returns a pointer to a phone that the harness keeps, so it is
 * good only while the harness lives. RunUntil() moves bytes on the caller's thread until the
 * condition holds or the exchange seems over, and answers with the condition's final state.
 */
#include "tests/peer/host_harness.h"

#include <chrono>

#include "lumora_build_config.h"
#include "platform/cf/run_loop.h"
#include "transport/transport.h"

namespace transport {
namespace test {

void ConfigureAsHost(Transport* transport) {
  transport->set_app_id(LUMORA_APP_ID);
  transport->set_app_version(LUMORA_HOST_VERSION);
}

FakeHostHarness::FakeHostHarness(Transport* transport)
    : transport_(transport) {}

FakeHostHarness::~FakeHostHarness() = default;

ScriptedPeer* FakeHostHarness::ConnectPhone() {
  connections_.push_back(std::make_unique<FakeConnection>());
  FakeConnection& connection = *connections_.back();
  // The harness gives up ownership of the bearer here. Open() reports only to a delegate already
  // set, so it has to follow.
  transport_->onDataBearerDidAcceptNewDataBearer(
      nullptr, connection.TakeBearer().release());
  connection.Open();
  return &connection.peer();
}

bool FakeHostHarness::RunUntil(const std::function<bool()>& done) {
  // Each pass moves bytes one hop; a few passes settle any exchange.
  for (int pass = 0; pass < 4 && !done(); ++pass) {
    // Nothing reached from Pump() may call ConnectPhone(), which could reallocate connections_
    // during this loop.
    for (const std::unique_ptr<FakeConnection>& connection : connections_)
      connection->Pump();
  }
  return done();
}

TcpHostHarness::TcpHostHarness(Transport* transport) : transport_(transport) {
  // Port 0 leaves the choice to the system; ConnectPhone() asks the transport for the result.
  transport_->StartListen(0);
}

TcpHostHarness::~TcpHostHarness() = default;

ScriptedPeer* TcpHostHarness::ConnectPhone() {
  std::unique_ptr<ScriptedPeer> phone = ConnectPeer(transport_->GetLocalPort());
  if (!phone)
    return nullptr;
  phones_.push_back(std::move(phone));
  return phones_.back().get();
}

bool TcpHostHarness::RunUntil(const std::function<bool()>& done) {
  // Loopback bytes reach the other end within a pass or two; a quiet spell
  // of a few short passes means the exchange is over.
  constexpr double kQuietPassSeconds = 0.01;
  // Three passes of up to 10 ms each with no news end the wait after about 30 ms of silence; any
  // news starts the count again.
  constexpr int kQuietPasses = 3;
  // Bounds an exchange that never falls quiet.
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(10);
  cf::RunLoop* loop = cf::RunLoop::Current();
  int quiet = 0;
  while (!done() && quiet < kQuietPasses &&
         std::chrono::steady_clock::now() < deadline) {
    const bool handled =
        loop->RunInMode(cf::kDefaultMode, kQuietPassSeconds, true) ==
        cf::RunLoop::RunResult::kHandledSource;
    // Called on its own line because inside the `||` below it would be skipped whenever the loop
    // had handled a source.
    const bool received = PollPhones();
    quiet = handled || received ? 0 : quiet + 1;
  }
  return done();
}

bool TcpHostHarness::PollPhones() {
  bool anything_new = false;
  for (const std::unique_ptr<ScriptedPeer>& phone : phones_) {
    // Taken before Poll(), so that a new message or a fresh close shows up as a difference
    // afterwards.
    const size_t count = phone->received().size();
    const bool closed = phone->closed();
    phone->Poll();
    anything_new |=
        phone->received().size() != count || phone->closed() != closed;
  }
  return anything_new;
}

std::unique_ptr<HostHarness> MakeFakeHarness(Transport* transport) {
  return std::make_unique<FakeHostHarness>(transport);
}

std::unique_ptr<HostHarness> MakeTcpHarness(Transport* transport) {
  return std::make_unique<TcpHostHarness>(transport);
}

}  // namespace test
}  // namespace transport
