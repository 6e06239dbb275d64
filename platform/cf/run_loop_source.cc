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
  // Once the source is queued, the loop may perform it, end and be destroyed
  // with this source before the wake-up is sent.
  std::shared_ptr<RunLoop::Waker> waker = loop_->WakerIfNeeded();
  bool queued;
  {
    std::lock_guard<std::mutex> lock(loop_->mutex_);
    modes_.Add(modes);
    queued = signalled_ && !queued_ && !modes_.empty();
    if (queued)
      loop_->QueueLocked(this);
  }
  if (queued && waker)
    waker->Wake();
}

void RunLoopSource::Remove(const ModeList& modes) {
  std::lock_guard<std::mutex> lock(loop_->mutex_);
  modes_.Remove(modes);
  if (modes_.empty())
    loop_->UnqueueLocked(this);
}

void RunLoopSource::Signal() {
  // As in Add.
  std::shared_ptr<RunLoop::Waker> waker = loop_->WakerIfNeeded();
  bool queued;
  {
    std::lock_guard<std::mutex> lock(loop_->mutex_);
    signalled_ = true;
    queued = !queued_ && !modes_.empty();
    if (queued)
      loop_->QueueLocked(this);
  }
  if (queued && waker)
    waker->Wake();
}

}  // namespace cf
