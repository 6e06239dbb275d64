// component::EffectsManager runs every picture of the video component
// through an ordered chain of effects on a worker thread of its own and hands
// each result to its observers on the run loop it was made on. It starts with
// one EffectNegative in its chain and owns the effects in it.
//
// Threads: everything runs on the run loop of the constructing thread (the
// host's main run loop) except the apply thread. The chain is read by that
// thread, so effects are inserted and removed only before the first picture.
// The queue of waiting pictures has no bound: when the chain is slower than
// the pictures arrive, they pile up.
#ifndef COMPONENTS_RECORDER_EFFECTS_MANAGER_H_
#define COMPONENTS_RECORDER_EFFECTS_MANAGER_H_

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

#include "base/lock_impl.h"
#include "base/observer_list.h"
#include "base/platform_thread.h"
#include "base/queue_threadsafe.h"
#include "base/thread_call.h"
#include "components/recorder/effect.h"
#include "components/video/host/video_component.h"

namespace component {

class EffectsManager : public VideoComponent::Observer {
 public:
  class Observer {
   public:
    // On the manager's run loop; `frame` lives only for the call.
    virtual void effectsManagerHasFrame(EffectsManager* /*sender*/,
                                        const VideoFrameData& /*frame*/) {}

   protected:
    ~Observer() = default;
  };

  EffectsManager();
  // Joins the apply thread and deletes the effects left in the chain.
  ~EffectsManager();
  EffectsManager(const EffectsManager&) = delete;
  EffectsManager& operator=(const EffectsManager&) = delete;

  void AddObserver(Observer* observer) { observers_.AddObserver(observer); }
  void RemoveObserver(Observer* observer) {
    observers_.RemoveObserver(observer);
  }

  // Inserts `effect` before position `index`; 0x7FFFFFFF means after the
  // last and the smallest int means 0. False for any other index outside
  // 0..EffectsCount(); the effect is then deleted.
  bool InsertEffect(std::unique_ptr<Effect> effect, int index);
  // Takes the effect at `index` (0x7FFFFFFF the last, the smallest int 0)
  // out of the chain into *effect, or deletes it when `effect` is null.
  // False when there is no such effect.
  bool RemoveEffect(int index, std::unique_ptr<Effect>* effect);
  int EffectsCount() const { return static_cast<int>(effects_.size()); }

  // VideoComponent::Observer: queues a copy of the picture and starts the
  // apply thread on the first one.
  void videoComponentHasFrame(VideoComponent* sender,
                              const VideoFrameData& frame) override;

 private:
  template <void (EffectsManager::*Proc)()>
  class ProcDelegate : public PlatformThread::Delegate,
                       public base::ThreadCall::Delegate {
   public:
    explicit ProcDelegate(EffectsManager* manager) : manager_(manager) {}
    void ThreadMain() override { (manager_->*Proc)(); }
    void Perform() override { (manager_->*Proc)(); }

   private:
    EffectsManager* const manager_;
  };

  // Apply thread.
  void ApplyLoop();
  // Run loop: delivers the latest finished picture.
  void FrameDone();

  using ApplyThreadDelegate = ProcDelegate<&EffectsManager::ApplyLoop>;
  using FrameDoneCall = ProcDelegate<&EffectsManager::FrameDone>;

  ObserverList<Observer> observers_;
  std::vector<std::unique_ptr<Effect>> effects_;
  ApplyThreadDelegate apply_thread_delegate_{this};
  std::optional<PlatformThreadHandle> apply_thread_;
  std::atomic<bool> stop_{false};
  FrameDoneCall frame_done_delegate_{this};
  base::ThreadCall frame_done_call_{&frame_done_delegate_};
  base::ThreadSafeQueue<VideoFrameData> frame_queue_;
  LockImpl finished_lock_;
  // Guarded by finished_lock_; FrameDone delivers a copy of it.
  std::unique_ptr<VideoFrameData> finished_;
};

}  // namespace component

#endif  // COMPONENTS_RECORDER_EFFECTS_MANAGER_H_
