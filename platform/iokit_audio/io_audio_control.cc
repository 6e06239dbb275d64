/*
 * Keeps the value of a control and lets the driver's handler refuse each change before it is
 * stored. setValue moves to the engine's work loop when there is one, and applyValue then checks
 * the range, skips an unchanged value, asks the handler and stores. The range test is virtual, so
 * the same check covers both the initial value and later ones.
 */
#include "platform/iokit_audio/io_audio_control.h"

#include "platform/iokit_audio/io_audio_engine.h"
#include "platform/iokit_audio/io_work_loop.h"

namespace iokit {

namespace {

constexpr SInt32 kMaxControlValue = 65535;

}  // namespace

IOKIT_DEFINE_CLASS(IOAudioControl)

bool IOAudioControl::init(SInt32 initialValue,
                          UInt32 channelID,
                          const char* channelName,
                          UInt32 controlID,
                          UInt32 usage) {
  // This runs the subclass's check, so the subclass's limits must be set before init is called.
  if (!isValueInRange(initialValue))
    return false;
  value_.store(initialValue);
  channelID_ = channelID;
  channelName_ = channelName ? channelName : "";
  controlID_ = controlID;
  usage_ = usage;
  return true;
}

void IOAudioControl::setValueChangeHandler(IntValueChangeHandler handler,
                                           IOService* target) {
  handler_ = handler;
  target_ = target;
}

IOReturn IOAudioControl::setValue(SInt32 newValue) {
  // A control that no engine holds has no loop, and its handler runs on the caller's thread.
  IOWorkLoop* loop = engine_ ? engine_->getWorkLoop() : nullptr;
  if (!loop)
    return applyValue(newValue);
  // Capturing by reference works because runAction hands back the lambda's result, so the lambda
  // has finished before newValue goes away.
  return loop->runAction([&] { return applyValue(newValue); });
}

IOReturn IOAudioControl::applyValue(SInt32 newValue) {
  if (!isValueInRange(newValue))
    return kIOReturnBadArgument;
  // The load, the handler call and the store are separate steps. The loop's gate keeps two setters
  // from interleaving and reporting the same old value.
  SInt32 oldValue = value_.load();
  if (newValue == oldValue)
    return kIOReturnSuccess;
  if (handler_) {
    IOReturn result = handler_(target_, this, oldValue, newValue);
    if (result != kIOReturnSuccess)
      return result;
  }
  // Stored only after the handler agrees, so getIntValue called inside the handler still returns
  // the old value.
  value_.store(newValue);
  return kIOReturnSuccess;
}

bool IOAudioControl::isValueInRange(SInt32 value) const {
  return value >= 0 && value <= kMaxControlValue;
}

IOKIT_DEFINE_CLASS(IOAudioLevelControl)

IOAudioLevelControl* IOAudioLevelControl::createVolumeControl(
    SInt32 initialValue,
    SInt32 minValue,
    SInt32 maxValue,
    IOFixed minDB,
    IOFixed maxDB,
    UInt32 channelID,
    const char* channelName,
    UInt32 controlID,
    UInt32 usage) {
  if (minValue > maxValue)
    return nullptr;
  IOAudioLevelControl* control = new (std::nothrow) IOAudioLevelControl;
  if (!control)
    return nullptr;
  // Set before init, which tests the initial value against them; with the default limits of 0 and
  // 0 it would refuse all but 0.
  control->minValue_ = minValue;
  control->maxValue_ = maxValue;
  control->minDB_ = minDB;
  control->maxDB_ = maxDB;
  if (!control->init(initialValue, channelID, channelName, controlID, usage)) {
    control->release();
    return nullptr;
  }
  return control;
}

// The level's limits can only narrow the base range: limits of -10 and 70000 still accept just 0
// to 65535.
bool IOAudioLevelControl::isValueInRange(SInt32 value) const {
  return IOAudioControl::isValueInRange(value) && value >= minValue_ &&
         value <= maxValue_;
}

IOKIT_DEFINE_CLASS(IOAudioToggleControl)

IOAudioToggleControl* IOAudioToggleControl::createMuteControl(
    bool initialValue,
    UInt32 channelID,
    const char* channelName,
    UInt32 controlID,
    UInt32 usage) {
  IOAudioToggleControl* control = new (std::nothrow) IOAudioToggleControl;
  if (!control)
    return nullptr;
  if (!control->init(initialValue ? 1 : 0, channelID, channelName, controlID,
                     usage)) {
    control->release();
    return nullptr;
  }
  return control;
}

}  // namespace iokit
