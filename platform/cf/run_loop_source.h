// Version-0 run-loop sources: a perform callback that runs on a pass of the
// source's loop, in one of the modes it was added in, after someone
// signalled it. Signals coalesce: any number of them before a pass give one
// perform, and the signal is cleared before the perform runs, so a signal
// sent during the perform gives another one on a later pass. A signal while
// the source is in no mode waits until it is added again.
#ifndef PLATFORM_CF_RUN_LOOP_SOURCE_H_
#define PLATFORM_CF_RUN_LOOP_SOURCE_H_

#include <functional>
#include <memory>

#include "platform/cf/mode.h"

namespace cf {

class RunLoop;

class RunLoopSource {
 public:
  // Any thread. `perform` runs on the loop's thread and may destroy this
  // source.
  RunLoopSource(RunLoop* loop, std::function<void()> perform);
  RunLoopSource(const RunLoopSource&) = delete;
  RunLoopSource& operator=(const RunLoopSource&) = delete;
  // Any thread, but not while another thread uses the source.
  ~RunLoopSource();

  // Any thread. Adding a mode the source is already in is harmless.
  void Add(const ModeList& modes);
  void Remove(const ModeList& modes);
  // Any thread. Wakes the loop when needed.
  void Signal();

 private:
  friend class RunLoop;

  RunLoop* const loop_;
  const std::shared_ptr<const std::function<void()>> perform_;
  // Under the loop's lock.
  ModeSet modes_;
  bool signalled_ = false;
  bool queued_ = false;  // in the loop's list of signalled sources
};

}  // namespace cf

#endif  // PLATFORM_CF_RUN_LOOP_SOURCE_H_
