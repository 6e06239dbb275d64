/*
 * Fills in Avahi's table of poll functions so that the client library can have a cf run loop watch
 * its descriptors and keep its time-outs. The table's userdata leads back to the AvahiCfPoll and
 * from there to the loop that each new watch or time-out is put on. Avahi holds the returned
 * objects as opaque pointers and hands them back to the update and free functions; the free
 * functions delete them.
 */
#include "platform/dnssd/avahi_poll.h"

#include <sys/time.h>

#include <memory>

#include "platform/cf/fd_watch.h"
#include "platform/cf/run_loop.h"
#include "platform/cf/run_loop_timer.h"

// The poll interface's opaque types.
struct AvahiWatch {
  std::unique_ptr<cf::FdWatch> watch;
  // What the last callback reported, not what is being watched for; zero until the first one.
  AvahiWatchEvent last = static_cast<AvahiWatchEvent>(0);
};

struct AvahiTimeout {
  cf::RunLoop* loop;
  AvahiTimeoutCallback callback;
  void* userdata;
  std::unique_ptr<cf::RunLoopTimer> timer;
};

namespace dnssd {

namespace {

cf::RunLoop* LoopOf(const AvahiPoll* api) {
  return static_cast<AvahiCfPoll*>(api->userdata)->loop();
}

// Only readable and writable can be asked for. Error and hang-up bits are dropped here and come up
// only in what ToAvahi reports.
uint32_t ToCf(AvahiWatchEvent events) {
  uint32_t out = 0;
  if (events & AVAHI_WATCH_IN)
    out |= cf::FdWatch::kReadable;
  if (events & AVAHI_WATCH_OUT)
    out |= cf::FdWatch::kWritable;
  return out;
}

AvahiWatchEvent ToAvahi(uint32_t events) {
  int out = 0;
  if (events & cf::FdWatch::kReadable)
    out |= AVAHI_WATCH_IN;
  if (events & cf::FdWatch::kWritable)
    out |= AVAHI_WATCH_OUT;
  if (events & cf::FdWatch::kError)
    out |= AVAHI_WATCH_ERR;
  if (events & cf::FdWatch::kHangUp)
    out |= AVAHI_WATCH_HUP;
  return static_cast<AvahiWatchEvent>(out);
}

AvahiWatch* WatchNew(const AvahiPoll* api,
                     int fd,
                     AvahiWatchEvent events,
                     AvahiWatchCallback callback,
                     void* userdata) {
  auto* w = new AvahiWatch;
  w->watch = std::make_unique<cf::FdWatch>(
      LoopOf(api), fd, [w, fd, callback, userdata](uint32_t happened) {
        // Stored before the callback runs, since WatchGetEvents may be asked from inside it.
        w->last = ToAvahi(happened);
        // May free the watch.
        callback(w, fd, w->last, userdata);
      });
  w->watch->SetEvents(ToCf(events));
  w->watch->Add({cf::kCommonModes});
  return w;
}

void WatchUpdate(AvahiWatch* w, AvahiWatchEvent events) {
  w->watch->SetEvents(ToCf(events));
}

AvahiWatchEvent WatchGetEvents(AvahiWatch* w) {
  return w->last;
}

void WatchFree(AvahiWatch* w) {
  delete w;
}

// Replaces the timer outright. A null time leaves the time-out disarmed but allocated, ready for a
// later update.
void TimeoutUpdate(AvahiTimeout* t, const struct timeval* tv) {
  t->timer.reset();
  if (!tv)
    return;
  // Avahi's times are of the system clock.
  timeval now;
  gettimeofday(&now, nullptr);
  // From 10.9 s to 12.1 s this is 2 + (100000 - 900000) / 1e6 = 1.2 s. A time already past gives a
  // negative delay, which is raised to zero below.
  const double delay =
      (tv->tv_sec - now.tv_sec) + (tv->tv_usec - now.tv_usec) / 1e6;
  t->timer = std::make_unique<cf::RunLoopTimer>(
      t->loop, t->loop->Now() + cf::Seconds(delay > 0 ? delay : 0),
      cf::Duration{}, [t] { t->callback(t, t->userdata); });
  t->timer->Add({cf::kCommonModes});
}

AvahiTimeout* TimeoutNew(const AvahiPoll* api,
                         const struct timeval* tv,
                         AvahiTimeoutCallback callback,
                         void* userdata) {
  auto* t = new AvahiTimeout{LoopOf(api), callback, userdata, nullptr};
  TimeoutUpdate(t, tv);
  return t;
}

void TimeoutFree(AvahiTimeout* t) {
  delete t;
}

}  // namespace

AvahiCfPoll::AvahiCfPoll(cf::RunLoop* loop) : loop_(loop) {
  api_.userdata = this;
  api_.watch_new = WatchNew;
  api_.watch_update = WatchUpdate;
  api_.watch_get_events = WatchGetEvents;
  api_.watch_free = WatchFree;
  api_.timeout_new = TimeoutNew;
  api_.timeout_update = TimeoutUpdate;
  api_.timeout_free = TimeoutFree;
}

}  // namespace dnssd
