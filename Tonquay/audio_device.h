// com_Trevalloc_driver_Tonquay, the Tonquay audio device: "Devivov Audio
// Device" with two loop-back engines, the headphone (activated first, so
// published as "ZARuzidOrizUruzez:0") and the microphone
// ("ZARuzidOrizUruzez:1"). The host program finds them by those IDs.
// Started on the host's thread when the module is loaded.
#ifndef TONQUAY_AUDIO_DEVICE_H_
#define TONQUAY_AUDIO_DEVICE_H_

#include "platform/iokit_audio/io_audio_device.h"

class com_Trevalloc_driver_Tonquay : public iokit::IOAudioDevice {
 public:
  IOKIT_DECLARE_CLASS(com_Trevalloc_driver_Tonquay);

  bool initHardware(iokit::IOService* provider) override;
  // Creates, sets up and activates the two engines; false at the first
  // that fails, so neither engine is ever published under the other's ID.
  bool makeAudioEngines();
};

#endif  // TONQUAY_AUDIO_DEVICE_H_
