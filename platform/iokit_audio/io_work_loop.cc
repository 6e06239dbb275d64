/*
 * Keeps the timers of one gate: each holds a reference and a back pointer from being added until
 * it is removed.
 */
#include "platform/iokit_audio/io_work_loop.h"

#include <algorithm>

#include "platform/iokit_audio/io_timer_event_source.h"

namespace iokit {

IOKIT_DEFINE_CLASS(IOWorkLoop)

IOWorkLoop* IOWorkLoop::workLoop(Clock* clock) {
  if (!clock)
    return nullptr;
  IOWorkLoop* loop = new (std::nothrow) IOWorkLoop;
  if (!loop)
    return nullptr;
  loop->clock_ = clock;
  // Recursive because removeEventSource holds it while cancelTimeout takes it again.
  loop->gate_ = std::make_shared<std::recursive_mutex>();
  return loop;
}

IOWorkLoop::~IOWorkLoop() {
  // Each removal shortens the list by one, so this ends with no timer pointing back here.
  while (!sources_.empty())
    removeEventSource(sources_.back());
}

IOReturn IOWorkLoop::addEventSource(IOTimerEventSource* source) {
  if (!source)
    return kIOReturnBadArgument;
  return runAction([&] {
    // Refuses a timer that is on any work loop, this one included.
    if (source->workLoop_)
      return kIOReturnBadArgument;
    source->retain();
    source->workLoop_ = this;
    sources_.push_back(source);
    return kIOReturnSuccess;
  });
}

IOReturn IOWorkLoop::removeEventSource(IOTimerEventSource* source) {
  if (!source)
    return kIOReturnBadArgument;
  return runAction([&] {
    auto it = std::find(sources_.begin(), sources_.end(), source);
    if (it == sources_.end())
      return kIOReturnBadArgument;
    // Must come before workLoop_ is cleared, as cancelTimeout does nothing without it.
    source->cancelTimeout();
    source->workLoop_ = nullptr;
    sources_.erase(it);
    // Comes last, since it may delete the timer.
    source->release();
    return kIOReturnSuccess;
  });
}

}  // namespace iokit
