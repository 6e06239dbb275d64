// base::ThreadCall: a call that any thread may request and that runs later,
// one run at a time, on the run loop of the thread that constructed or last
// attached it (the host's main run loop). Workers push owned objects into a
// base::ThreadSafeQueue and request the call when none is pending; the
// delegate then drains the whole queue on the owner's loop.
//
// Perform and pending may be called on any thread; everything else on the
// owner's thread, and Detach only once the threads that perform the call
// have been joined.
#ifndef BASE_THREAD_CALL_H_
#define BASE_THREAD_CALL_H_

#include <atomic>
#include <memory>

#include "platform/cf/mode.h"

namespace cf {
class RunLoop;
class RunLoopSource;
}  // namespace cf

namespace base {

class ThreadCall {
 public:
  class Delegate {
   public:
    // On the owner's loop.
    virtual void Perform() = 0;

   protected:
    // An owner deletes its delegate through its own type.
    ~Delegate() = default;
  };

  // Bound to the calling thread's loop; `delegate` (not owned) may be null,
  // and then nothing runs.
  explicit ThreadCall(Delegate* delegate);
  ThreadCall(const ThreadCall&) = delete;
  ThreadCall& operator=(const ThreadCall&) = delete;
  virtual ~ThreadCall();

  // Binds the call to the calling thread's loop anew.
  void Attach();
  // Leaves the loop; a detached call must not be performed.
  void Detach();

  // Any thread. Requests a run of the delegate; requests made before the
  // run starts give one run.
  void Perform();
  // Any thread. True from Perform until the run starts.
  bool pending() const;

 private:
  static void MyCallBack(void* info);
  void DoCall();
  void InitRunLoop();
  void UninitRunLoop();

  Delegate* const delegate_;
  mutable std::atomic<bool> pending_{false};
  std::unique_ptr<cf::RunLoopSource> source_;
  cf::RunLoop* run_loop_ = nullptr;
  cf::ModeList modes_;
};

}  // namespace base

#endif  // BASE_THREAD_CALL_H_
