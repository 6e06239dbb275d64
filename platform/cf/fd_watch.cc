/*
 * Reduces a watch's requested events, modes and parked state to one epoll registration. The
 * setters change their part of that state and then call Sync, which compares the wanted mask with
 * the one last registered and makes at most one epoll_ctl call. Events carry the loop's key and
 * not a pointer to the watch.
 */
#include "platform/cf/fd_watch.h"

#include <sys/epoll.h>

#include <utility>

#include "platform/cf/run_loop.h"

namespace cf {

FdWatch::FdWatch(RunLoop* loop, int fd, Callback callback)
    : FdWatch(loop, fd, std::move(callback), false) {}

FdWatch::FdWatch(RunLoop* loop, int fd, Callback callback, bool edge)
    : loop_(loop),
      fd_(fd),
      edge_(edge),
      callback_(std::make_shared<const Callback>(std::move(callback))),
      key_(loop->AddWatch(this)) {}

std::unique_ptr<FdWatch> FdWatch::CreateEdge(RunLoop* loop,
                                             int fd,
                                             Callback callback) {
  std::unique_ptr<FdWatch> watch(
      new FdWatch(loop, fd, std::move(callback), true));
  watch->SetEvents(kReadable | kWritable);
  return watch;
}

FdWatch::~FdWatch() {
  // With no events wanted, Sync takes the descriptor out of the epoll set while the key is still
  // valid.
  events_ = 0;
  Sync();
  loop_->Unpark(this);
  loop_->RemoveWatch(key_);
}

void FdWatch::SetEvents(uint32_t events) {
  events_ = events;
  Sync();
}

void FdWatch::Add(const ModeList& modes) {
  modes_.Add(modes);
  loop_->Unpark(this);
  Sync();
}

void FdWatch::Remove(const ModeList& modes) {
  modes_.Remove(modes);
  Sync();
}

void FdWatch::Sync() {
  uint32_t wanted = 0;
  if (events_ != 0 && !parked_ && (edge_ || !modes_.empty())) {
    if (events_ & kReadable)
      wanted |= EPOLLIN;
    if (events_ & kWritable)
      wanted |= EPOLLOUT;
    if (edge_)
      wanted |= EPOLLET | EPOLLRDHUP;
  }
  if (wanted == registered_)
    return;
  epoll_event event = {};
  event.events = wanted;
  event.data.u64 = key_;
  int op = registered_ == 0 ? EPOLL_CTL_ADD
           : wanted == 0    ? EPOLL_CTL_DEL
                            : EPOLL_CTL_MOD;
  // After a failed add or change registered_ keeps its old value, so the next Sync tries again.
  if (epoll_ctl(loop_->epoll_fd_, op, fd_, &event) == 0 || wanted == 0)
    registered_ = wanted;
}

}  // namespace cf
