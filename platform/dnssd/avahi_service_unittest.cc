/*
 * Tests the Avahi backend without a daemon. One test points the system bus at a socket path that
 * should not exist and checks that the failure reaches the delegate on a later loop pass. The
 * other plays Avahi's part: it calls the poll table directly with a socket pair and a time-out,
 * and lets the loop run the callbacks.
 */
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/cf/run_loop.h"
#include "platform/cf/test_util.h"
#include "platform/dnssd/avahi_poll.h"
#include "platform/dnssd/service.h"

namespace dnssd {
namespace {

// Keeps the reports in the order they came, so a test can compare the whole sequence.
class Recorder : public Service::Delegate {
 public:
  void netServiceDidPublish(Service*) override {
    events.push_back("published");
  }
  void netServiceDidNotPublish(Service*) override {
    events.push_back("not published");
  }
  void netServiceDidStop(Service*) override { events.push_back("stopped"); }
  std::vector<std::string> events;
};

TEST(AvahiServiceTest, WithoutDaemonReportsNotPublishedLater) {
  // No system bus here: the client cannot reach any daemon, and nothing
  // leaves the machine.
  const std::string bus = "unix:path=" + std::string(getenv("TMPDIR")) +
                          "/no-such-bus-" + std::to_string(getpid());
  // This has to come before Publish(), where the client is made and looks for the bus.
  setenv("DBUS_SYSTEM_BUS_ADDRESS", bus.c_str(), 1);
  cf::RunLoop* loop = cf::RunLoop::Current();
  Recorder recorder;
  std::unique_ptr<Service> service =
      MakeAvahiService("local.", "_kestova_lumora._tcp", "Desk", 54321);
  service->SetDelegate(&recorder);
  service->Publish();
  // The client has already failed inside Publish(), but the report waits for the loop.
  EXPECT_TRUE(recorder.events.empty());
  ASSERT_TRUE(cf::RunUntil(loop, [&] { return !recorder.events.empty(); }));
  EXPECT_EQ(recorder.events, std::vector<std::string>{"not published"});
  // Stop() reports at once, with no loop pass needed, even though nothing was published.
  service->Stop();
  EXPECT_EQ(recorder.events,
            (std::vector<std::string>{"not published", "stopped"}));
}

TEST(AvahiCfPollTest, WatchesAndTimeoutsRunOnTheLoop) {
  cf::RunLoop* loop = cf::RunLoop::Current();
  AvahiCfPoll poll(loop);
  const AvahiPoll* api = poll.get();
  struct State {
    std::vector<std::string> events;
    const AvahiPoll* api;
  } state{{}, api};

  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, fds), 0);
  AvahiWatch* watch = api->watch_new(
      api, fds[0], AVAHI_WATCH_IN,
      [](AvahiWatch* w, int fd, AvahiWatchEvent events, void* data) {
        auto* s = static_cast<State*>(data);
        char byte;
        // Taking the only byte out leaves the descriptor with nothing to read, so the watch has no
        // cause to fire again.
        EXPECT_EQ(read(fd, &byte, 1), 1);
        EXPECT_EQ(events, AVAHI_WATCH_IN);
        EXPECT_EQ(s->api->watch_get_events(w), AVAHI_WATCH_IN);
        s->events.push_back("readable");
      },
      &state);

  // The current time is already past when the time-out is made, so its delay comes out as zero.
  timeval soon;
  gettimeofday(&soon, nullptr);
  AvahiTimeout* timeout = api->timeout_new(
      api, &soon,
      [](AvahiTimeout* t, void* data) {
        auto* s = static_cast<State*>(data);
        s->events.push_back("timeout");
        // Re-armed from its own callback, as Avahi does; then disabled.
        s->api->timeout_update(t, nullptr);
      },
      &state);

  ASSERT_EQ(write(fds[1], "x", 1), 1);
  ASSERT_TRUE(cf::RunUntil(loop, [&] { return state.events.size() == 2; }));
  // Extra passes give a watch or time-out that wrongly fires twice the chance to add a third
  // event.
  cf::RunPendingPasses(loop);
  // Which of the two callbacks runs first is not fixed, so the order is taken out of the
  // comparison.
  std::sort(state.events.begin(), state.events.end());
  EXPECT_EQ(state.events, (std::vector<std::string>{"readable", "timeout"}));

  // The time-out is disarmed by now but still allocated, and the watch goes before its descriptor
  // is closed.
  api->timeout_free(timeout);
  api->watch_free(watch);
  close(fds[0]);
  close(fds[1]);
}

}  // namespace
}  // namespace dnssd
