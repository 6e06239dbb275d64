// Avahi's poll interface on a cf run loop: Avahi's descriptor watches become
// FdWatches and its time-outs RunLoopTimers, so that the client library
// runs its callbacks on the loop's thread. The loop must outlive the poll.
#ifndef PLATFORM_DNSSD_AVAHI_POLL_H_
#define PLATFORM_DNSSD_AVAHI_POLL_H_

#include <avahi-common/watch.h>

namespace cf {
class RunLoop;
}

namespace dnssd {

class AvahiCfPoll {
 public:
  explicit AvahiCfPoll(cf::RunLoop* loop);
  AvahiCfPoll(const AvahiCfPoll&) = delete;
  AvahiCfPoll& operator=(const AvahiCfPoll&) = delete;

  const AvahiPoll* get() const { return &api_; }
  cf::RunLoop* loop() const { return loop_; }

 private:
  AvahiPoll api_;
  cf::RunLoop* const loop_;
};

}  // namespace dnssd

#endif  // PLATFORM_DNSSD_AVAHI_POLL_H_
