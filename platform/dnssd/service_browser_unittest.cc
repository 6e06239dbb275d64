/*
 * Drives a service browser through a fake into which each test injects sightings, failures and
 * resolved addresses, then compares the delegate's callbacks, recorded as short strings, with the
 * exact sequence expected. Taken() runs the run loop's pending passes before it hands over the
 * strings, so whatever a test injects between two calls is handled together. Time-outs follow a
 * manual clock that is installed on the loop for the length of a test. The last test takes the
 * Avahi browser instead and gives it a bus address that leads nowhere.
 */
#include "platform/dnssd/service_browser.h"

#include <stdlib.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/cf/clock.h"
#include "platform/cf/run_loop.h"
#include "platform/cf/test_util.h"
#include "platform/dnssd/fake_browser.h"

namespace dnssd {
namespace {

constexpr char kType[] = "_kestova_lumora._tcp";

// One object is the delegate of both the search and the resolves, so callbacks of both kinds land
// in one list in the order they came. The services are also kept as shared pointers, so that tests
// can compare identity and go on to resolve a service they were given.
class Recorder : public ServiceBrowser::Delegate,
                 public BrowsedService::Delegate {
 public:
  void netServiceBrowserWillSearch(ServiceBrowser*) override {
    events.push_back("will search");
  }
  void netServiceBrowserDidStopSearch(ServiceBrowser*) override {
    events.push_back("stopped search");
  }
  void netServiceBrowserDidNotSearch(ServiceBrowser*,
                                     const std::string&) override {
    events.push_back("did not search");
  }
  void netServiceBrowserDidFindService(
      ServiceBrowser*,
      const std::shared_ptr<BrowsedService>& service,
      bool more) override {
    found.push_back(service);
    // The suffix makes the batching flag part of the compared string: "found Desk more" announces
    // another event, "found Attic" ends the batch.
    events.push_back("found " + service->netService().name +
                     (more ? " more" : ""));
  }
  void netServiceBrowserDidRemoveService(
      ServiceBrowser*,
      const std::shared_ptr<BrowsedService>& service,
      bool more) override {
    removed.push_back(service);
    events.push_back("removed " + service->netService().name +
                     (more ? " more" : ""));
  }
  void netServiceWillResolve(BrowsedService*) override {
    events.push_back("will resolve");
  }
  void netServiceDidResolveAddress(BrowsedService* service) override {
    // Records how many addresses the service holds when the callback runs, not which one was
    // delivered.
    events.push_back("address " +
                     std::to_string(service->netService().addresses.size()));
  }
  void netServiceDidStop(BrowsedService*) override {
    events.push_back("stopped");
  }
  void netServiceDidNotResolve(BrowsedService*,
                               const std::string& reason) override {
    events.push_back("not resolved: " + reason);
  }

  std::vector<std::string> events;
  std::vector<std::shared_ptr<BrowsedService>> found;
  std::vector<std::shared_ptr<BrowsedService>> removed;
};

class ServiceBrowserTest : public testing::Test {
 protected:
  void SetUp() override {
    loop_->SetClock(&clock_);
    browser_.SetDelegate(&recorder_);
  }
  // The loop is not owned by the fixture while the clock is a member of it, so the clock is
  // detached here, before it is destroyed.
  void TearDown() override { loop_->SetClock(nullptr); }

  // The events since the last call.
  std::vector<std::string> Taken() {
    cf::RunPendingPasses(loop_);
    std::vector<std::string> events = std::move(recorder_.events);
    // A moved-from vector has an unspecified content; clearing it makes sure that the next call
    // starts from nothing.
    recorder_.events.clear();
    return events;
  }

  cf::RunLoop* loop_ = cf::RunLoop::Current();
  cf::ManualClock clock_;
  FakeServiceBrowser browser_;
  Recorder recorder_;
};

using Events = std::vector<std::string>;

// Sightings of one name on several interfaces and protocols are one
// service, found with the first and removed with the last; what comes in
// one pass goes out together, "more coming" on all but the last.
TEST_F(ServiceBrowserTest, MergesSightingsAndBatchesEachPass) {
  browser_.SearchForServices(kType, "");
  EXPECT_EQ(Events{"will search"}, Taken());
  // Four sightings before the loop runs give two events: the three of Desk merge into one, which
  // carries "more" because Attic follows in the same pass.
  browser_.Appear("Desk", 1, AF_INET);
  browser_.Appear("Desk", 2, AF_INET);
  browser_.Appear("Desk", 1, AF_INET6);
  browser_.Appear("Attic", 1, AF_INET);
  EXPECT_EQ((Events{"found Desk more", "found Attic"}), Taken());

  // Two of Desk's three sightings go, and the one on interface 1 over IPv6 still holds the
  // service, so nothing is reported yet.
  browser_.Vanish("Desk", 1, AF_INET);
  browser_.Vanish("Desk", 2, AF_INET);
  EXPECT_EQ(Events{}, Taken());
  browser_.Vanish("Desk", 1, AF_INET6);
  EXPECT_EQ(Events{"removed Desk"}, Taken());
  ASSERT_EQ(1u, recorder_.removed.size());
  // The removal hands out the same object as the find, so a client can match the two by pointer.
  EXPECT_EQ(recorder_.found[0], recorder_.removed[0]);
  EXPECT_EQ("local", recorder_.found[0]->netService().domain);

  // A stopped search forgets its services and reports nothing queued.
  browser_.Appear("Cellar");
  // Stopping before the loop has run drops the queued find of Cellar; only the stop itself is
  // reported.
  browser_.Stop();
  EXPECT_EQ(Events{"stopped search"}, Taken());
  browser_.SearchForServices(kType, "");
  // Attic was already known to the first search. That it is found again shows that the stop
  // cleared the known services.
  browser_.Appear("Attic");
  EXPECT_EQ((Events{"will search", "found Attic"}), Taken());
  EXPECT_EQ(
      (std::vector<std::string>{"search _kestova_lumora._tcp ", "stop search",
                                "search _kestova_lumora._tcp "}),
      browser_.log());
}

TEST_F(ServiceBrowserTest, FailuresEndTheSearch) {
  browser_.set_daemon_present(false);
  browser_.SearchForServices(kType, "");
  // The search has ended before the loop runs, but the delegate hears of it only in the next pass,
  // and without a "will search" first.
  EXPECT_FALSE(browser_.searching());
  EXPECT_EQ(Events{"did not search"}, Taken());

  browser_.set_daemon_present(true);
  browser_.SearchForServices(kType, "");
  browser_.Fail("Daemon connection failed");
  // A failure of a running search is queued behind "will search"; searching() stays true until the
  // pass that delivers it.
  EXPECT_TRUE(browser_.searching());
  EXPECT_EQ((Events{"will search", "did not search"}), Taken());
  EXPECT_FALSE(browser_.searching());
  // A sighting after the failure must not reach the delegate.
  browser_.Appear("Desk");
  EXPECT_EQ(Events{}, Taken());
}

// Addresses come one by one, each once; a resolve that is not stopped
// fails at its time-out, on the manual clock.
TEST_F(ServiceBrowserTest, ResolvesUntilStoppedOrTimedOut) {
  browser_.SearchForServices(kType, "");
  browser_.Appear("Desk");
  // Discards "will search" and "found Desk", so that the comparisons below begin with the resolve.
  Taken();
  std::shared_ptr<BrowsedService> desk = recorder_.found.at(0);
  desk->SetDelegate(&recorder_);

  desk->ResolveWithTimeout(5.0);
  EXPECT_EQ(Events{"will resolve"}, Taken());
  const cf::SocketAddress v6 = cf::LoopbackAddress(AF_INET6, 5000);
  const cf::SocketAddress v4 = cf::LoopbackAddress(AF_INET, 5000);
  // The repeated IPv6 address adds neither an entry nor an event. Both distinct addresses are in
  // before the callbacks run, so each of the two callbacks counts 2.
  browser_.Resolve("Desk", 5000, v6);
  browser_.Resolve("Desk", 5000, v6);
  browser_.Resolve("Desk", 5000, v4);
  EXPECT_EQ((Events{"address 2", "address 2"}), Taken());
  EXPECT_EQ(5000, desk->netService().port);
  // Nothing happens at 4.9 seconds; the further 0.2 makes 5.1 and passes the limit of 5.0. Having
  // received addresses does not keep the resolve from timing out.
  clock_.Advance(cf::Seconds(4.9));
  EXPECT_EQ(Events{}, Taken());
  clock_.Advance(cf::Seconds(0.2));
  EXPECT_EQ(Events{"not resolved: timed out"}, Taken());
  EXPECT_FALSE(desk->resolving());

  // Stopped, it reports once and hears nothing later.
  desk->ResolveWithTimeout(5.0);
  // A new resolve starts with an empty list; the two addresses of the previous one are gone at
  // once, before the loop runs.
  EXPECT_TRUE(desk->netService().addresses.empty());
  browser_.Resolve("Desk", 5000, v4);
  // The address is still queued when the resolve stops, so it is never reported, and the 10
  // seconds that follow bring no time-out either.
  desk->Stop();
  clock_.Advance(cf::Seconds(10));
  EXPECT_EQ((Events{"will resolve", "stopped"}), Taken());

  desk->ResolveWithTimeout(5.0);
  // The reason given here reaches the delegate unchanged, unlike the browser's own "timed out"
  // above.
  browser_.NotResolve("Desk", "Timeout");
  EXPECT_EQ((Events{"will resolve", "not resolved: Timeout"}), Taken());
  // Skips the first log entry, the search. Each of the three resolves is matched by exactly one
  // stop, whether it ended by time-out, by Stop() or by failure.
  EXPECT_EQ((std::vector<std::string>{"resolve Desk", "stop resolving Desk",
                                      "resolve Desk", "stop resolving Desk",
                                      "resolve Desk", "stop resolving Desk"}),
            std::vector<std::string>(browser_.log().begin() + 1,
                                     browser_.log().end()));
}

TEST(AvahiServiceBrowserTest, WithoutDaemonDidNotSearchLater) {
  // No system bus here: the client cannot reach any daemon.
  const std::string bus = "unix:path=" + std::string(getenv("TMPDIR")) +
                          "/no-such-bus-" + std::to_string(getpid());
  // Set before the browser is made, so that its client finds this address; the last argument
  // replaces a value already present.
  setenv("DBUS_SYSTEM_BUS_ADDRESS", bus.c_str(), 1);
  cf::RunLoop* loop = cf::RunLoop::Current();
  Recorder recorder;
  std::unique_ptr<ServiceBrowser> browser = MakeAvahiServiceBrowser();
  browser->SetDelegate(&recorder);
  browser->SearchForServices(kType, "");
  // Even an immediate failure is not reported from inside SearchForServices, so a caller is not
  // re-entered; it arrives once the loop runs.
  EXPECT_TRUE(recorder.events.empty());
  ASSERT_TRUE(cf::RunUntil(loop, [&] { return !recorder.events.empty(); }));
  EXPECT_EQ(Events{"did not search"}, recorder.events);
  EXPECT_FALSE(browser->searching());
}

}  // namespace
}  // namespace dnssd
