// IOUnit: one I/O unit of the Backend, ticking 160 frames at a time on its
// own thread (real-time clock) or in Backend::Tick (manual clock). The calls
// of io_unit.h land here; the Backend ticks and halts units.
#ifndef PLATFORM_PHONE_AUDIO_CLOCKED_UNIT_H_
#define PLATFORM_PHONE_AUDIO_CLOCKED_UNIT_H_

#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "base/platform_thread.h"
#include "platform/phone_audio/backend.h"
#include "platform/phone_audio/types.h"

namespace phone_audio {

class IOUnit : public PlatformThread::Delegate {
 public:
  IOUnit(Backend* backend, bool voice_processing);
  ~IOUnit() override;
  IOUnit(const IOUnit&) = delete;
  IOUnit& operator=(const IOUnit&) = delete;

  bool voice_processing() const { return voice_processing_; }
  bool running() const { return running_; }

  OSStatus EnableIO(Scope scope, uint32 bus, bool enable);
  OSStatus SetStreamFormat(Scope scope, uint32 bus, const StreamFormat& format);
  OSStatus SetRenderCallback(Scope scope,
                             uint32 bus,
                             const RenderCallback& callback);
  OSStatus SetInputCallback(Scope scope,
                            uint32 bus,
                            const RenderCallback& callback);
  OSStatus Initialize();
  OSStatus Render(uint32 bus,
                  uint32 frames,
                  component::AudioBufferList_t* data);
  OSStatus Start();
  OSStatus Stop();

  // Stops without a scripted failure; synchronous.
  void Halt();
  // One tick, when running.
  void Tick();
  // True inside one of the unit's callbacks, where calls that wait for the
  // tick would wait for themselves.
  bool OnOwnTick() const;

 private:
  // The real-time clock's thread.
  void ThreadMain() override;
  OSStatus CheckStep(Backend::Step step) const;

  Backend* const backend_;
  const bool voice_processing_;

  // Held through a tick and by every change, so that Stop is synchronous.
  std::mutex tick_lock_;
  std::atomic<pid_t> ticking_thread_{0};
  std::atomic<bool> in_input_callback_{false};
  std::atomic<bool> running_{false};
  bool input_enabled_ = false;
  bool output_enabled_ = false;
  bool initialized_ = false;
  RenderCallback render_callback_{nullptr, nullptr};
  RenderCallback input_callback_{nullptr, nullptr};
  int64 sample_time_ = 0;
  std::vector<int16> recorded_;
  std::vector<int16> played_;

  std::mutex clock_lock_;
  std::condition_variable clock_wake_;
  bool quit_ = false;
  bool thread_started_ = false;
  PlatformThreadHandle thread_{};
};

}  // namespace phone_audio

#endif  // PLATFORM_PHONE_AUDIO_CLOCKED_UNIT_H_
