// Items handed from 4 producer threads to the main loop through a
// base::ThreadSafeQueue and a base::ThreadCall, as the audio component does.

#include <thread>
#include <vector>

#include "base/queue_threadsafe.h"
#include "base/thread_call.h"
#include "benchmark/benchmark.h"
#include "platform/cf/run_loop.h"

namespace base {
namespace {

// Each iteration starts the producers, which queue heap-allocated integers and request a call on
// the delegate. The benchmark thread runs its loop until the delegate has popped and counted 4 *
// 25000 = 100000 items, then joins them.
constexpr int kProducers = 4;
constexpr int kItemsEach = 25000;

class Drain : public ThreadCall::Delegate {
 public:
  explicit Drain(ThreadSafeQueue<int>* queue) : queue_(queue) {}
  void Perform() override {
    int* item;
    // Empties the queue in one call, since producers skip requesting another while one is pending.
    while (queue_->pop(&item)) {
      delete item;
      ++received_;
    }
  }
  int received_ = 0;

 private:
  ThreadSafeQueue<int>* const queue_;
};

void BM_ThreadCallHandOff(benchmark::State& state) {
  cf::RunLoop* loop = cf::RunLoop::Current();
  ThreadSafeQueue<int> queue;
  Drain drain(&queue);
  ThreadCall call(&drain);
  for (auto _ : state) {
    drain.received_ = 0;
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
      producers.emplace_back([&queue, &call] {
        for (int i = 0; i < kItemsEach; ++i) {
          queue.push(new int(i));
          if (!call.pending())
            call.Perform();
        }
      });
    }
    // Handling a source ends the run early, so the count is checked again; one second bounds each
    // wait.
    while (drain.received_ < kProducers * kItemsEach)
      loop->RunInMode(cf::kDefaultMode, 1, true);
    for (std::thread& producer : producers)
      producer.join();
  }
  state.SetItemsProcessed(state.iterations() * kProducers * kItemsEach);
}
BENCHMARK(BM_ThreadCallHandOff)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace base

BENCHMARK_MAIN();
