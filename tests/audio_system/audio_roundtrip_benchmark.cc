// A click played into the microphone device by one unit and recorded from
// it by another, through tonquayd in a process of its own: the time from
// rendering the click to receiving it, and tonquayd's CPU time per second
// of audio while both units run.
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>

#include "base/test/scoped_test_dir.h"
#include "benchmark/benchmark.h"
#include "platform/coreaudio/device_unit.h"
#include "platform/runtime_dir/runtime_dir.h"
#include "tests/audio_system/child_process.h"

namespace audio_system_test {
namespace {

using Clock = std::chrono::steady_clock;

// HearClick compares for equality, so the measurement relies on samples crossing the loop
// unchanged.
constexpr int16_t kClick = 16384;

// The process's user and system time in seconds.
double CpuSeconds(pid_t pid) {
  // The command name may itself hold spaces or parentheses, so counting fields from the start of
  // the line would be unreliable. Skipping past the last ')' and the space after it makes field 3
  // the first one read.
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)),
                   std::istreambuf_iterator<char>());
  // Fields after the command name, which ends with the last ')'.
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string field;
  double ticks = 0;
  // Fields 14 and 15 are the user and system time in clock ticks. With 100 ticks a second, values
  // of 150 and 50 give 2 seconds.
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i >= 14)
      ticks += std::stod(field);
  }
  return ticks / sysconf(_SC_CLK_TCK);
}

// State shared by the benchmark's thread and the two audio callbacks. A click goes from armed to
// waiting to neither, and the lock guards those flags and both times. The recorder handle is set
// before the units start, so HearClick reads it without the lock.
struct ClickLoop {
  coreaudio::AudioUnit recorder = nullptr;
  std::mutex lock;
  std::condition_variable heard;
  bool armed = false;  // the next rendered block carries a click
  bool waiting = false;
  Clock::time_point rendered;
  Clock::time_point received;
};

coreaudio::OSStatus RenderClick(void* context,
                                coreaudio::AudioUnitRenderActionFlags*,
                                const coreaudio::AudioTimeStamp*,
                                uint32_t,
                                uint32_t,
                                coreaudio::AudioBufferList* data) {
  auto* loop = static_cast<ClickLoop*>(context);
  std::lock_guard<std::mutex> hold(loop->lock);
  if (loop->armed) {
    // Just the first sample of one block is written; HearClick looks for the click in that same
    // position.
    static_cast<int16_t*>(data->buffers[0].data)[0] = kClick;
    loop->armed = false;
    loop->waiting = true;
    loop->rendered = Clock::now();
  }
  return coreaudio::kNoErr;
}

coreaudio::OSStatus HearClick(void* context,
                              coreaudio::AudioUnitRenderActionFlags* flags,
                              const coreaudio::AudioTimeStamp* timeStamp,
                              uint32_t bus,
                              uint32_t frameCount,
                              coreaudio::AudioBufferList*) {
  auto* loop = static_cast<ClickLoop*>(context);
  // One buffer of one channel with no memory behind it: the samples are read through the pointer
  // that RenderAudioUnit leaves in the list.
  coreaudio::AudioBufferList list = {1, {{1, 0, nullptr}}};
  coreaudio::OSStatus status = coreaudio::RenderAudioUnit(
      loop->recorder, flags, timeStamp, bus, frameCount, &list);
  if (status != coreaudio::kNoErr)
    return status;
  const auto* samples = static_cast<const int16_t*>(list.buffers[0].data);
  std::lock_guard<std::mutex> hold(loop->lock);
  if (loop->waiting && samples[0] == kClick) {
    loop->waiting = false;
    loop->received = Clock::now();
    loop->heard.notify_all();
  }
  return coreaudio::kNoErr;
}

void BM_ClickRoundTrip(benchmark::State& state) {
  base::test::ScopedTestDir dir;
  // Set before the daemon is spawned, because the child takes its environment from this process at
  // that moment.
  setenv(runtime_dir::kOverrideVariable, dir.path().c_str(), 1);
  ChildProcess daemon({TONQUAYD_PATH});
  // The first line of output is the sign that the daemon is up; the units are opened only after
  // it.
  if (daemon.ReadLine().empty()) {
    state.SkipWithError("tonquayd did not start");
    return;
  }
  ClickLoop loop;
  coreaudio::AudioUnit player = nullptr;
  const char kMicrophone[] = "ZARuzidOrizUruzez:1";
  if (coreaudio::OpenDeviceUnit(kMicrophone, false, HearClick, &loop,
                                &loop.recorder) != coreaudio::kNoErr ||
      coreaudio::OpenDeviceUnit(kMicrophone, true, RenderClick, &loop,
                                &player) != coreaudio::kNoErr ||
      coreaudio::StartAudioUnit(loop.recorder) != coreaudio::kNoErr ||
      coreaudio::StartAudioUnit(player) != coreaudio::kNoErr) {
    state.SkipWithError("cannot open the microphone device");
    return;
  }

  double cpuBefore = CpuSeconds(daemon.pid());
  Clock::time_point start = Clock::now();
  for (auto _ : state) {
    std::unique_lock<std::mutex> hold(loop.lock);
    loop.armed = true;
    // The wait releases the lock so that the callbacks can run. Both flags must be clear, since
    // after rendering armed is already false while the click is still on its way.
    if (!loop.heard.wait_for(hold, std::chrono::seconds(2),
                             [&] { return !loop.armed && !loop.waiting; })) {
      state.SkipWithError("the click did not come back");
      break;
    }
    // Timed from rendering to receipt, which leaves out the wait between arming the click and the
    // next rendered block.
    state.SetIterationTime(
        std::chrono::duration<double>(loop.received - loop.rendered).count());
  }
  double audioSeconds =
      std::chrono::duration<double>(Clock::now() - start).count();
  // Elapsed time stands for seconds of audio, as both units run throughout: 0.05 s of CPU over 2.5
  // s gives 0.02.
  state.counters["daemon_cpu_per_audio_second"] =
      (CpuSeconds(daemon.pid()) - cpuBefore) / audioSeconds;

  // The units go first, because their callbacks hold a pointer to the local loop.
  coreaudio::DisposeAudioUnit(player);
  coreaudio::DisposeAudioUnit(loop.recorder);
  daemon.Terminate();
  unsetenv(runtime_dir::kOverrideVariable);
}

BENCHMARK(BM_ClickRoundTrip)
    ->UseManualTime()
    ->Iterations(50)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace audio_system_test

BENCHMARK_MAIN();
