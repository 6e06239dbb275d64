#include "base/thread_call.h"

#include "base/logging.h"
#include "platform/cf/run_loop.h"
#include "platform/cf/run_loop_source.h"

namespace base {

ThreadCall::ThreadCall(Delegate* delegate) : delegate_(delegate) {
  InitRunLoop();
}

ThreadCall::~ThreadCall() {
  UninitRunLoop();
}

void ThreadCall::Attach() {
  UninitRunLoop();
  InitRunLoop();
}

void ThreadCall::Detach() {
  UninitRunLoop();
  pending_.store(false);
}

void ThreadCall::Perform() {
  CHECK(source_) << "Perform on a detached call";
  if (!source_)
    return;
  pending_.exchange(true);
  source_->Add(modes_);
  // Wakes the loop too. From here the run may be going on, and the call and
  // the loop may be gone with it.
  source_->Signal();
}

bool ThreadCall::pending() const {
  // Every change of the flag while workers run is a read-modify-write, this
  // reading too when it finds the flag set: so a worker that queued an item
  // and then reads true here is sure that the run to come finds the item.
  bool expected = true;
  return pending_.compare_exchange_strong(expected, true);
}

void ThreadCall::MyCallBack(void* info) {
  if (info)
    static_cast<ThreadCall*>(info)->DoCall();
}

void ThreadCall::DoCall() {
  // Cleared before the delegate runs, so that a request made while it
  // finishes gets a run of its own.
  pending_.exchange(false);
  if (delegate_)
    delegate_->Perform();
}

void ThreadCall::InitRunLoop() {
  run_loop_ = cf::RunLoop::Current();
  source_ = std::make_unique<cf::RunLoopSource>(run_loop_,
                                                [this] { MyCallBack(this); });
  modes_ = {cf::kCommonModes};
}

void ThreadCall::UninitRunLoop() {
  if (source_)
    source_->Remove(modes_);
  source_.reset();
  modes_.clear();
  run_loop_ = nullptr;
}

}  // namespace base
