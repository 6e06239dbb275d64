// Audio controls of an engine: an integer value per control with a channel,
// an ID and a usage. A new value reaches the driver through the control's
// value-change handler on the engine's work loop; the control keeps it only
// when the handler accepts it. Clients set values from any thread.
#ifndef PLATFORM_IOKIT_AUDIO_IO_AUDIO_CONTROL_H_
#define PLATFORM_IOKIT_AUDIO_IO_AUDIO_CONTROL_H_

#include <atomic>
#include <string>

#include "platform/iokit_audio/io_types.h"
#include "platform/iokit_audio/os_object.h"

namespace iokit {

class IOAudioEngine;
class IOService;

class IOAudioControl : public OSObject {
 public:
  IOKIT_DECLARE_CLASS(IOAudioControl);

  // Runs on the engine's work loop; a result other than kIOReturnSuccess
  // refuses the value.
  using IntValueChangeHandler = IOReturn (*)(IOService* target,
                                             IOAudioControl* control,
                                             SInt32 oldValue,
                                             SInt32 newValue);

  bool init(SInt32 initialValue,
            UInt32 channelID,
            const char* channelName,
            UInt32 controlID,
            UInt32 usage);
  void setValueChangeHandler(IntValueChangeHandler handler, IOService* target);

  // Values outside the control's range are refused with
  // kIOReturnBadArgument before the handler runs. Setting the current value
  // again succeeds without calling it.
  IOReturn setValue(SInt32 newValue);
  SInt32 getIntValue() const { return value_.load(); }

  UInt32 getChannelID() const { return channelID_; }
  UInt32 getControlID() const { return controlID_; }
  UInt32 getUsage() const { return usage_; }
  const std::string& getChannelName() const { return channelName_; }

 protected:
  // Every control's values lie in 0..65535, so no gain a driver derives
  // from one can be negative or above one.
  virtual bool isValueInRange(SInt32 value) const;

 private:
  friend class IOAudioEngine;

  IOReturn applyValue(SInt32 newValue);

  std::atomic<SInt32> value_{0};
  UInt32 channelID_ = 0;
  UInt32 controlID_ = 0;
  UInt32 usage_ = 0;
  std::string channelName_;
  IntValueChangeHandler handler_ = nullptr;
  IOService* target_ = nullptr;
  IOAudioEngine* engine_ = nullptr;  // set while the engine holds the control
};

// A level with a raw range and the decibel range it is shown as.
class IOAudioLevelControl : public IOAudioControl {
 public:
  IOKIT_DECLARE_CLASS(IOAudioLevelControl);

  static IOAudioLevelControl* createVolumeControl(SInt32 initialValue,
                                                  SInt32 minValue,
                                                  SInt32 maxValue,
                                                  IOFixed minDB,
                                                  IOFixed maxDB,
                                                  UInt32 channelID,
                                                  const char* channelName,
                                                  UInt32 controlID,
                                                  UInt32 usage);

  SInt32 getMinValue() const { return minValue_; }
  SInt32 getMaxValue() const { return maxValue_; }
  IOFixed getMinDB() const { return minDB_; }
  IOFixed getMaxDB() const { return maxDB_; }

 protected:
  bool isValueInRange(SInt32 value) const override;

 private:
  SInt32 minValue_ = 0;
  SInt32 maxValue_ = 0;
  IOFixed minDB_ = 0;
  IOFixed maxDB_ = 0;
};

// An off (0) or on (any other value) switch.
class IOAudioToggleControl : public IOAudioControl {
 public:
  IOKIT_DECLARE_CLASS(IOAudioToggleControl);

  static IOAudioToggleControl* createMuteControl(bool initialValue,
                                                 UInt32 channelID,
                                                 const char* channelName,
                                                 UInt32 controlID,
                                                 UInt32 usage);
};

}  // namespace iokit

#endif  // PLATFORM_IOKIT_AUDIO_IO_AUDIO_CONTROL_H_
