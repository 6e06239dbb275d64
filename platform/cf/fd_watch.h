// Level-triggered readiness of one descriptor on a run loop: the callback
// runs on every pass in one of the watch's modes while the descriptor is
// ready for what the watch asks for. Errors and hang-ups are reported with
// whatever was asked for. Nothing is reported while the watch asks for
// nothing or is in no mode.
//
// Loop's thread only. Destroy the watch before closing its descriptor. The
// callback may destroy the watch.
#ifndef PLATFORM_CF_FD_WATCH_H_
#define PLATFORM_CF_FD_WATCH_H_

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/cf/mode.h"

namespace cf {

class RunLoop;

class FdWatch {
 public:
  enum Event : uint32_t {
    kReadable = 1,
    kWritable = 2,
    kError = 4,
    kHangUp = 8,
  };
  using Callback = std::function<void(uint32_t events)>;

  FdWatch(RunLoop* loop, int fd, Callback callback);
  FdWatch(const FdWatch&) = delete;
  FdWatch& operator=(const FdWatch&) = delete;
  ~FdWatch();

  // kReadable and/or kWritable; 0 asks for nothing.
  void SetEvents(uint32_t events);
  void Add(const ModeList& modes);
  void Remove(const ModeList& modes);

 private:
  friend class RunLoop;
  friend class SocketStreamCore;

  // Edge-triggered and in every mode: for the socket streams, whose callback
  // only notes what happened and never runs a caller's code.
  static std::unique_ptr<FdWatch> CreateEdge(RunLoop* loop,
                                             int fd,
                                             Callback callback);
  FdWatch(RunLoop* loop, int fd, Callback callback, bool edge);

  // Brings the loop's epoll set in line with what the watch asks for.
  void Sync();

  RunLoop* const loop_;
  const int fd_;
  const bool edge_;
  const std::shared_ptr<const Callback> callback_;
  const uint64_t key_;
  uint32_t events_ = 0;
  ModeSet modes_;
  bool parked_ = false;      // out of the epoll set until the mode changes
  uint32_t registered_ = 0;  // the epoll events the kernel has, 0 when none
};

}  // namespace cf

#endif  // PLATFORM_CF_FD_WATCH_H_
