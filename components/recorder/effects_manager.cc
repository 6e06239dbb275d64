/*
 * Passes pictures through the chain on a worker thread and brings the results back to the run
 * loop. Each incoming picture is copied into the queue, ApplyLoop pops it and runs the effects in
 * order, and finished_ holds the newest result until FrameDone copies it for the observers. A
 * result that is replaced before FrameDone runs is not delivered.
 */
#include "components/recorder/effects_manager.h"

#include <climits>
#include <utility>

namespace component {

namespace {

constexpr int kLast = INT_MAX;
constexpr int kFirst = INT_MIN;
constexpr int kIdleSleepMs = 20;

}  // namespace

EffectsManager::EffectsManager() {
  effects_.push_back(std::make_unique<EffectNegative>());
}

EffectsManager::~EffectsManager() {
  // The flag must be set before the join, or ApplyLoop would not end. Pictures still queued are
  // not processed.
  stop_.store(true);
  if (apply_thread_)
    PlatformThread::Join(*apply_thread_);
}

bool EffectsManager::InsertEffect(std::unique_ptr<Effect> effect, int index) {
  if (index == kLast)
    index = EffectsCount();
  else if (index == kFirst)
    index = 0;
  // The count itself is a valid place to insert, meaning the end; RemoveEffect rejects it.
  if (index < 0 || index > EffectsCount())
    return false;
  effects_.insert(effects_.begin() + index, std::move(effect));
  return true;
}

bool EffectsManager::RemoveEffect(int index, std::unique_ptr<Effect>* effect) {
  if (index == kLast)
    index = EffectsCount() - 1;
  else if (index == kFirst)
    index = 0;
  if (index < 0 || index >= EffectsCount())
    return false;
  std::unique_ptr<Effect> removed = std::move(effects_[index]);
  effects_.erase(effects_.begin() + index);
  if (effect)
    *effect = std::move(removed);
  return true;
}

void EffectsManager::videoComponentHasFrame(VideoComponent* /*sender*/,
                                            const VideoFrameData& frame) {
  frame_queue_.push(new VideoFrameData(frame));
  if (apply_thread_)
    return;
  stop_.store(false);
  PlatformThreadHandle handle;
  // The handle is kept only on success, so after a failure the next picture tries again.
  if (PlatformThread::Create(0, &apply_thread_delegate_, &handle))
    apply_thread_ = handle;
}

void EffectsManager::ApplyLoop() {
  PlatformThread::SetName("EffectsManager");
  while (!stop_.load()) {
    VideoFrameData* queued = nullptr;
    if (!frame_queue_.pop(&queued)) {
      PlatformThread::Sleep(kIdleSleepMs);
      continue;
    }
    auto current = std::unique_ptr<VideoFrameData>(queued);
    for (const std::unique_ptr<Effect>& effect : effects_) {
      // Each effect reads the previous result and writes a fresh picture; with an empty chain the
      // queued picture passes through unchanged.
      auto next = std::make_unique<VideoFrameData>();
      effect->Apply(*current, *next);
      current = std::move(next);
    }
    finished_lock_.Lock();
    finished_ = std::move(current);
    finished_lock_.Unlock();
    // This comes after the unlock because FrameDone takes the same lock.
    frame_done_call_.Perform();
  }
}

void EffectsManager::FrameDone() {
  finished_lock_.Lock();
  // Observers get a copy, so they run without the lock and the worker can replace finished_
  // meanwhile.
  const std::unique_ptr<VideoFrameData> frame =
      finished_ ? std::make_unique<VideoFrameData>(*finished_) : nullptr;
  finished_lock_.Unlock();
  if (!frame)
    return;
  FOR_EACH_OBSERVER(Observer, observers_, effectsManagerHasFrame(this, *frame));
}

}  // namespace component
