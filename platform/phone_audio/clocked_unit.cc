/*
 * Drives one audio unit in ticks of 160 frames: a tick captures recorded frames, calls the
 * client's input callback, then asks its render callback for frames to play. Tick() holds
 * tick_lock_ from start to end, callbacks included, so a call that changes the unit's state from
 * another thread waits for the tick to finish. Under the real-time clock Start() creates a thread
 * that paces the ticks, with clock_lock_ guarding its quit flag, and Halt() ends and joins it.
 * Initialize() must come before Start().
 */
#include "platform/phone_audio/clocked_unit.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace phone_audio {

namespace {

constexpr auto kTickPeriod = std::chrono::milliseconds(20);
constexpr uint32 kTickBytes = Backend::kTickFrames * sizeof(int16);

bool IsHardwareFormat(const StreamFormat& f) {
  const uint32 kFlags = kFormatFlagIsSignedInteger | kFormatFlagIsPacked;
  return f.sample_rate == Backend::kSampleRate &&
         f.format_id == kFormatLinearPCM &&
         (f.format_flags & kFlags) == kFlags && f.bytes_per_packet == 2 &&
         f.frames_per_packet == 1 && f.bytes_per_frame == 2 &&
         f.channels_per_frame == 1 && f.bits_per_channel == 16;
}

}  // namespace

IOUnit::IOUnit(Backend* backend, bool voice_processing)
    : backend_(backend),
      voice_processing_(voice_processing),
      recorded_(Backend::kTickFrames),
      played_(Backend::kTickFrames) {}

IOUnit::~IOUnit() {
  Halt();
}

bool IOUnit::OnOwnTick() const {
  return ticking_thread_ == PlatformThread::CurrentId();
}

OSStatus IOUnit::CheckStep(Backend::Step step) const {
  // Comes before any locking: inside a callback this thread already holds tick_lock_ through
  // Tick(), and a std::mutex cannot be taken twice, so going on would deadlock.
  if (OnOwnTick())
    return kUnitCannotDoInCurrentContext;
  return backend_->Failure(step);
}

OSStatus IOUnit::EnableIO(Scope scope, uint32 bus, bool enable) {
  const bool input = scope == kScopeInput && bus == kInputBus;
  if (!input && !(scope == kScopeOutput && bus == kOutputBus))
    return kUnitInvalidElement;
  if (OSStatus status = CheckStep(input ? Backend::Step::kUnitEnableInput
                                        : Backend::Step::kUnitEnableOutput))
    return status;
  std::lock_guard<std::mutex> lock(tick_lock_);
  (input ? input_enabled_ : output_enabled_) = enable;
  return kNoErr;
}

OSStatus IOUnit::SetStreamFormat(Scope scope,
                                 uint32 bus,
                                 const StreamFormat& format) {
  // The scopes are the reverse of those in EnableIO(), because a format applies to the side that
  // faces the client.
  const bool input = scope == kScopeOutput && bus == kInputBus;
  if (!input && !(scope == kScopeInput && bus == kOutputBus))
    return kUnitInvalidElement;
  if (OSStatus status = CheckStep(input ? Backend::Step::kUnitSetInputFormat
                                        : Backend::Step::kUnitSetOutputFormat))
    return status;
  // The hardware format is the only one, so there is nothing to keep.
  return IsHardwareFormat(format) ? kNoErr : kUnitFormatNotSupported;
}

OSStatus IOUnit::SetRenderCallback(Scope scope,
                                   uint32 bus,
                                   const RenderCallback& callback) {
  if (scope != kScopeInput || bus != kOutputBus)
    return kUnitInvalidElement;
  if (OSStatus status = CheckStep(Backend::Step::kUnitSetRenderCallback))
    return status;
  std::lock_guard<std::mutex> lock(tick_lock_);
  render_callback_ = callback;
  return kNoErr;
}

OSStatus IOUnit::SetInputCallback(Scope scope,
                                  uint32 bus,
                                  const RenderCallback& callback) {
  if (scope != kScopeGlobal || bus != kInputBus)
    return kUnitInvalidElement;
  if (OSStatus status = CheckStep(Backend::Step::kUnitSetInputCallback))
    return status;
  std::lock_guard<std::mutex> lock(tick_lock_);
  input_callback_ = callback;
  return kNoErr;
}

OSStatus IOUnit::Initialize() {
  if (OSStatus status = CheckStep(Backend::Step::kUnitInitialize))
    return status;
  std::lock_guard<std::mutex> lock(tick_lock_);
  initialized_ = true;
  return kNoErr;
}

OSStatus IOUnit::Render(uint32 bus,
                        uint32 frames,
                        component::AudioBufferList_t* data) {
  if (bus != kInputBus)
    return kUnitInvalidElement;
  // Takes no lock, since the calling thread already holds tick_lock_ through Tick(). The thread
  // check also refuses another thread that calls while the input callback happens to be running.
  if (!in_input_callback_ || !OnOwnTick())
    return kUnitCannotDoInCurrentContext;
  if (frames != Backend::kTickFrames || !data || data->count < 1)
    return kParamErr;
  if (OSStatus status = backend_->Failure(Backend::Step::kUnitRender))
    return status;
  component::AudioBuffer_t& buffer = data->buffers[0];
  // A lent recorded_ is overwritten by the next tick's capture. A client's own buffer needs at
  // least 160 * 2 = 320 bytes, and a larger one has byte_size cut to 320 to tell how much is
  // valid.
  if (!buffer.data) {
    buffer.data = recorded_.data();
  } else if (buffer.byte_size < kTickBytes) {
    return kParamErr;
  } else {
    memcpy(buffer.data, recorded_.data(), kTickBytes);
  }
  buffer.byte_size = kTickBytes;
  return kNoErr;
}

OSStatus IOUnit::Start() {
  if (OSStatus status = CheckStep(Backend::Step::kUnitStart))
    return status;
  std::lock_guard<std::mutex> lock(tick_lock_);
  if (!initialized_)
    return kUnitUninitialized;
  if (running_)
    return kNoErr;
  running_ = true;
  if (backend_->clock() == Backend::Clock::kRealTime) {
    std::lock_guard<std::mutex> clock_lock(clock_lock_);
    quit_ = false;
    thread_started_ = PlatformThread::Create(0, this, &thread_);
  }
  return kNoErr;
}

OSStatus IOUnit::Stop() {
  if (OSStatus status = CheckStep(Backend::Step::kUnitStop))
    return status;
  Halt();
  return kNoErr;
}

void IOUnit::Halt() {
  {
    // Waits out a tick in progress; a later one finds running_ false and returns before calling
    // the client.
    std::lock_guard<std::mutex> lock(tick_lock_);
    running_ = false;
  }
  bool join;
  {
    std::lock_guard<std::mutex> lock(clock_lock_);
    quit_ = true;
    join = thread_started_;
    // Cleared so that a second Halt(), such as the destructor's after Stop(), does not join the
    // thread again.
    thread_started_ = false;
  }
  clock_wake_.notify_all();
  // Joined with no lock held, because the thread needs clock_lock_ to see quit_ and may need
  // tick_lock_ to finish a last Tick().
  if (join)
    PlatformThread::Join(thread_);
}

void IOUnit::Tick() {
  std::lock_guard<std::mutex> lock(tick_lock_);
  if (!running_)
    return;
  ticking_thread_ = PlatformThread::CurrentId();
  const TimeStamp time{static_cast<double>(sample_time_)};
  if (input_enabled_) {
    backend_->Capture(recorded_.data(), Backend::kTickFrames);
    if (input_callback_.proc) {
      in_input_callback_ = true;
      input_callback_.proc(input_callback_.ref, time, kInputBus,
                           Backend::kTickFrames, nullptr);
      in_input_callback_ = false;
    }
  }
  if (output_enabled_) {
    // The buffer keeps what it held before; the client must fill all of it.
    component::AudioBufferList_t list{1, {{kTickBytes, played_.data()}}};
    // Stands when there is no render callback, so silence is played instead of an old buffer.
    OSStatus status = kParamErr;
    if (render_callback_.proc) {
      status = render_callback_.proc(render_callback_.ref, time, kOutputBus,
                                     Backend::kTickFrames, &list);
    }
    if (status != kNoErr)
      std::fill(played_.begin(), played_.end(), 0);
    backend_->Play(played_.data(), Backend::kTickFrames);
  }
  // Advances even with both directions disabled, but not while stopped: ticks are stamped 0, 160,
  // 320, and a restart goes on from there.
  sample_time_ += Backend::kTickFrames;
  ticking_thread_ = 0;
}

void IOUnit::ThreadMain() {
  PlatformThread::SetName("AudioIOThread");
  std::unique_lock<std::mutex> lock(clock_lock_);
  auto deadline = std::chrono::steady_clock::now() + kTickPeriod;
  // wait_until answers false when the deadline passes with quit_ unset, which means a tick is due.
  // If the tick due at 20 ms ends at 25, the next is due at 40; if it ends at 70, the next is due
  // at 70 and those of 40 and 60 are dropped.
  while (!clock_wake_.wait_until(lock, deadline, [this] { return quit_; })) {
    // Start() takes clock_lock_ while holding tick_lock_, so Tick() must not take tick_lock_ with
    // clock_lock_ still held, or the two could deadlock.
    lock.unlock();
    Tick();
    lock.lock();
    // A late tick is not made up for: the next one is due a period later.
    deadline =
        std::max(deadline + kTickPeriod, std::chrono::steady_clock::now());
  }
}

}  // namespace phone_audio
