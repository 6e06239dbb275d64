/*
 * Keeps timers in an array-backed binary heap and finds the first that fits a mode. Each timer
 * records its slot in heap_index_, so Erase and Update start there without a search, and moves
 * within the heap go through Place to keep slot and index in step. The heap holds plain pointers
 * and deletes none.
 */
#include "platform/cf/timer_heap.h"

#include "platform/cf/run_loop_timer.h"

namespace cf {

void TimerHeap::Insert(RunLoopTimer* timer) {
  heap_.push_back(timer);
  timer->heap_index_ = heap_.size() - 1;
  SiftUp(timer->heap_index_);
}

void TimerHeap::Erase(RunLoopTimer* timer) {
  size_t index = timer->heap_index_;
  timer->heap_index_ = RunLoopTimer::kNotInHeap;
  RunLoopTimer* last = heap_.back();
  heap_.pop_back();
  if (last == timer)
    return;
  Place(index, last);
  // The last timer may come from another branch and be earlier than its new parent: with dates 1,
  // 10, 2, 11, 12, 3, 4, erasing 11 puts 4 under 10, so it must rise.
  SiftUp(index);
  // SiftUp may have moved it, so its index is read afresh.
  SiftDown(last->heap_index_);
}

void TimerHeap::Update(RunLoopTimer* timer) {
  SiftUp(timer->heap_index_);
  SiftDown(timer->heap_index_);
}

RunLoopTimer* TimerHeap::Earliest(const Mode& mode) const {
  RunLoopTimer* best = nullptr;
  Search(0, mode, std::nullopt, std::nullopt, &best);
  return best;
}

RunLoopTimer* TimerHeap::NextDue(const Mode& mode,
                                 Duration now,
                                 uint64_t pass) const {
  RunLoopTimer* best = nullptr;
  Search(0, mode, now, pass, &best);
  return best;
}

bool TimerHeap::Before(const RunLoopTimer* a, const RunLoopTimer* b) {
  if (a->fire_date_ != b->fire_date_)
    return a->fire_date_ < b->fire_date_;
  return a->order_ < b->order_;
}

void TimerHeap::Place(size_t index, RunLoopTimer* timer) {
  heap_[index] = timer;
  timer->heap_index_ = index;
}

void TimerHeap::SiftUp(size_t index) {
  RunLoopTimer* timer = heap_[index];
  while (index > 0) {
    size_t parent = (index - 1) / 2;
    if (!Before(timer, heap_[parent]))
      break;
    Place(index, heap_[parent]);
    index = parent;
  }
  Place(index, timer);
}

void TimerHeap::SiftDown(size_t index) {
  RunLoopTimer* timer = heap_[index];
  for (;;) {
    size_t child = 2 * index + 1;
    if (child >= heap_.size())
      break;
    // The earlier child must be the one to rise, or it would end up below a later sibling.
    if (child + 1 < heap_.size() && Before(heap_[child + 1], heap_[child]))
      ++child;
    if (!Before(heap_[child], timer))
      break;
    Place(index, heap_[child]);
    index = child;
  }
  Place(index, timer);
}

void TimerHeap::Search(size_t index,
                       const Mode& mode,
                       std::optional<Duration> due_at,
                       std::optional<uint64_t> pass,
                       RunLoopTimer** best) const {
  if (index >= heap_.size())
    return;
  RunLoopTimer* timer = heap_[index];
  // Every timer below this one comes later.
  if (due_at && timer->fire_date_ > *due_at)
    return;
  if (*best && !Before(timer, *best))
    return;
  // For pass 7, a timer scheduled in pass 6 qualifies and one scheduled in 7 does not. The
  // children of a timer that fails are still searched.
  if (timer->modes_.Matches(mode) &&
      (!pass || timer->scheduled_pass_ < *pass)) {
    *best = timer;
    // Timers below come no earlier, so this subtree is done.
    return;
  }
  Search(2 * index + 1, mode, due_at, pass, best);
  Search(2 * index + 2, mode, due_at, pass, best);
}

}  // namespace cf
