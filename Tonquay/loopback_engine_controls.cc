// The volume and mute controls of a loop-back engine and the level records
// they set, which clipOutputSamples and convertInputSamples apply.
#include "Tonquay/loopback_engine.h"

using iokit::IOAudioControl;
using iokit::IOReturn;
using iokit::SInt32;
using iokit::UInt32;

namespace {

// Channel names by channel ID.
constexpr const char* autoNameChannels[] = {"All Channels", "Left", "Right",
                                            "Center"};

// This is both the top of the volume range and the starting level. The tests expect it to leave
// samples unscaled and 32767, about half of it, to halve them.
constexpr SInt32 kFullLevel = 65535;
// -21.5 dB and 0 dB in 16.16 fixed point.
constexpr iokit::IOFixed kMinVolumeDB = -(21 * 65536 + 32768);
constexpr iokit::IOFixed kMaxVolumeDB = 0;

}  // namespace

void ZARuzidOrizUruzez::_initParamChannels(UInt32 count) {
  for (UInt32 c = 0; c < count; ++c)
    levels_[c] = {kFullLevel, false, false, kFullLevel};
}

// With one channel this yields four controls in a fixed order: output volume, input volume, output
// mute, input mute. The first failure ends the work with false.
bool ZARuzidOrizUruzez::makeControls() {
  // Record 0 is needed too, because the mutes below sit on channel 0; hence channels_ + 1. The
  // controls start with the same values as the records, so both agree before any change arrives.
  _initParamChannels(channels_ + 1);
  for (UInt32 c = 1; c <= channels_; ++c) {
    if (!_makeVolumeControl(c, kFullLevel, iokit::kIOAudioControlUsageOutput,
                            adapterHandler) ||
        !_makeVolumeControl(c, kFullLevel, iokit::kIOAudioControlUsageInput,
                            adapterHandler))
      return false;
  }
  return _makeMuteControl(iokit::kIOAudioControlChannelIDAll, false,
                          iokit::kIOAudioControlUsageOutput, adapterHandler) &&
         _makeMuteControl(iokit::kIOAudioControlChannelIDAll, false,
                          iokit::kIOAudioControlUsageInput, adapterHandler);
}

bool ZARuzidOrizUruzez::_makeVolumeControl(
    UInt32 channel,
    SInt32 initialValue,
    UInt32 usage,
    IOAudioControl::IntValueChangeHandler handler) {
  // initialValue is passed as the maximum as well, so the control spans 0 to initialValue and
  // starts at its top. The channel doubles as control ID and name index, so it must be below 4.
  iokit::IOAudioLevelControl* control =
      iokit::IOAudioLevelControl::createVolumeControl(
          initialValue, 0, initialValue, kMinVolumeDB, kMaxVolumeDB, channel,
          autoNameChannels[channel], channel, usage);
  return addControl(control, handler);
}

bool ZARuzidOrizUruzez::_makeMuteControl(
    UInt32 channel,
    bool initialState,
    UInt32 usage,
    IOAudioControl::IntValueChangeHandler handler) {
  iokit::IOAudioToggleControl* control =
      iokit::IOAudioToggleControl::createMuteControl(
          initialState, channel, autoNameChannels[channel], channel, usage);
  return addControl(control, handler);
}

bool ZARuzidOrizUruzez::addControl(
    IOAudioControl* control,
    IOAudioControl::IntValueChangeHandler handler) {
  // The two makers pass on what the create call returned, so its failure is caught here for both.
  if (!control)
    return false;
  // The handler is static, so it can find this engine only through the target given here.
  control->setValueChangeHandler(handler, this);
  addDefaultAudioControl(control);
  // This gives up the reference from creation, so a caller must not touch the control afterwards.
  control->release();
  return true;
}

IOReturn ZARuzidOrizUruzez::adapterHandler(iokit::IOService* target,
                                           IOAudioControl* control,
                                           SInt32 oldValue,
                                           SInt32 newValue) {
  // The cast rejects a null target as well as a service of another class.
  ZARuzidOrizUruzez* engine = iokit::OSDynamicCast<ZARuzidOrizUruzez>(target);
  if (!engine)
    return iokit::kIOReturnBadArgument;
  if (iokit::OSDynamicCast<iokit::IOAudioLevelControl>(control))
    return engine->_onChangeLevel(control, oldValue, newValue);
  if (iokit::OSDynamicCast<iokit::IOAudioToggleControl>(control))
    return engine->_onChangeMute(control, oldValue, newValue);
  // A control that is neither a level nor a toggle is accepted, but changes no record.
  return iokit::kIOReturnSuccess;
}

// Field is deduced from all three arguments, so the value must have exactly the type of the two
// members.
template <typename Field>
IOReturn ZARuzidOrizUruzez::storeByUsage(IOAudioControl* control,
                                         Field LevelRecord::*output,
                                         Field LevelRecord::*input,
                                         Field value) {
  UInt32 channel = control->getChannelID();
  // Channel 0 is valid, since it holds the mutes; kMaxChannels itself is the last valid index.
  if (channel > kMaxChannels)
    return iokit::kIOReturnBadArgument;
  if (control->getUsage() == iokit::kIOAudioControlUsageOutput)
    levels_[channel].*output = value;
  else if (control->getUsage() == iokit::kIOAudioControlUsageInput)
    levels_[channel].*input = value;
  return iokit::kIOReturnSuccess;
}

IOReturn ZARuzidOrizUruzez::_onChangeLevel(IOAudioControl* control,
                                           SInt32,
                                           SInt32 newValue) {
  return storeByUsage(control, &LevelRecord::outputLevel,
                      &LevelRecord::inputLevel, newValue);
}

IOReturn ZARuzidOrizUruzez::_onChangeMute(IOAudioControl* control,
                                          SInt32,
                                          SInt32 newValue) {
  // The comparison turns the integer into the bool that the mute members need for deduction.
  return storeByUsage(control, &LevelRecord::outputMute,
                      &LevelRecord::inputMute, newValue != 0);
}
