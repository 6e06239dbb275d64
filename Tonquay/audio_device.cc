/*
 * Sets up the audio device and its two mono engines when the driver starts. initHardware names the
 * device and then calls makeAudioEngines, which creates, initialises and activates the engines one
 * after the other; a failed creation, init or activation ends the setup with false. The
 * personality names the driver class that is defined here.
 */
#include "Tonquay/audio_device.h"

#include "Tonquay/loopback_engine.h"
#include "platform/iokit_audio/driver_module.h"
#include "platform/iokit_audio/io_log.h"

extern "C" const iokit::DriverPersonality IOKitPersonality = {
    "com.Trevalloc.driver.Tonquay",
    "1.0.4",
    "com_Trevalloc_driver_Tonquay",
    "IOResources",
};

IOKIT_DEFINE_CLASS(com_Trevalloc_driver_Tonquay)

bool com_Trevalloc_driver_Tonquay::initHardware(iokit::IOService* provider) {
  if (!IOAudioDevice::initHardware(provider))
    return false;
  setDeviceName("Devivov Audio Device");
  setDeviceShortName("DEVavuz");
  setManufacturerName("Trevalloc");
  return makeAudioEngines();
}

bool com_Trevalloc_driver_Tonquay::makeAudioEngines() {
  // Both engines are initialised with this one empty dictionary, and each exit after its creation
  // releases it.
  iokit::OSDictionary* emptyDict = new (std::nothrow) iokit::OSDictionary;
  if (!emptyDict) {
    iokit::IOLog("Tonquay::makeAudioEngines: no memory from emptyDict!");
    return false;
  }
  if (!emptyDict->initWithCapacity(0)) {
    iokit::IOLog("Tonquay::makeAudioEngines: no init from emptyDict!");
    emptyDict->release();
    return false;
  }
  // The order is the contract: the headphone is activated first.
  for (const char* description : {"Kestova Headphone", "Kestova Microphone"}) {
    ZARuzidOrizUruzez* engine = new (std::nothrow) ZARuzidOrizUruzez;
    if (!engine) {
      iokit::IOLog("Tonquay::makeAudioEngines: no create phone object!");
      emptyDict->release();
      return false;
    }
    if (!engine->init(emptyDict, 1, description)) {
      engine->release();
      emptyDict->release();
      return false;
    }
    engine->makeControls();
    iokit::IOReturn result = activateAudioEngine(engine);
    // Drops the creating reference on success and failure alike; an activated engine lives on by
    // the device's own reference.
    engine->release();
    if (result != iokit::kIOReturnSuccess) {
      iokit::IOLog(
          "Tonquay::makeAudioEngines: activateAudioEngine failed (0x%08x)!",
          result);
      emptyDict->release();
      return false;
    }
  }
  emptyDict->release();
  return true;
}
