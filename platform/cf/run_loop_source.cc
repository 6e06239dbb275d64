#include "platform/cf/run_loop_source.h"

#include <mutex>
#include <utility>

#include "platform/cf/run_loop.h"

namespace cf {

RunLoopSource::RunLoopSource(RunLoop* loop, std::function<void()> perform)
    : loop_(loop),
      perform_(
          std::make_shared<const std::function<void()>>(std::move(perform))) {}

RunLoopSource::~RunLoopSource() {
  std::lock_guard<std::mutex> lock(loop_->mutex_);
  loop_->UnqueueLocked(this);
}

void RunLoopSource::Add(const ModeList& modes) {
  RunLoop* const loop = loop_;
  bool queued;
  {
    std::lock_guard<std::mutex> lock(loop_->mutex_);
    modes_.Add(modes);
    queued = signalled_ && !queued_ && !modes_.empty();
    if (queued)
      loop_->QueueLocked(this);
  }
  // Not through this source, which the loop may already have destroyed.
  if (queued)
    loop->WakeIfNeeded();
}

void RunLoopSource::Remove(const ModeList& modes) {
  std::lock_guard<std::mutex> lock(loop_->mutex_);
  modes_.Remove(modes);
  if (modes_.empty())
    loop_->UnqueueLocked(this);
}

void RunLoopSource::Signal() {
  RunLoop* const loop = loop_;
  bool queued;
  {
    std::lock_guard<std::mutex> lock(loop_->mutex_);
    signalled_ = true;
    queued = !queued_ && !modes_.empty();
    if (queued)
      loop_->QueueLocked(this);
  }
  // Not through this source, which the loop may already have destroyed.
  if (queued)
    loop->WakeIfNeeded();
}

}  // namespace cf
