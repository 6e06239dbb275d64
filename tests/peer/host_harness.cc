#include "tests/peer/host_harness.h"

#include "lumora_build_config.h"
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
  transport_->onDataBearerDidAcceptNewDataBearer(
      nullptr, connection.TakeBearer().release());
  connection.Open();
  return &connection.peer();
}

bool FakeHostHarness::RunUntil(const std::function<bool()>& done) {
  // Each pass moves bytes one hop; a few passes settle any exchange.
  for (int pass = 0; pass < 4 && !done(); ++pass) {
    for (const std::unique_ptr<FakeConnection>& connection : connections_)
      connection->Pump();
  }
  return done();
}

std::unique_ptr<HostHarness> MakeFakeHarness(Transport* transport) {
  return std::make_unique<FakeHostHarness>(transport);
}

}  // namespace test
}  // namespace transport
