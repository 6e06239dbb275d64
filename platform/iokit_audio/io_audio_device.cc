/*
 * Starts the engines a driver activates from initHardware and holds one reference to each. A stop,
 * a failed start and destruction all go through the same teardown, which takes engines in reverse
 * order of activation and does nothing once the list is empty.
 */
#include "platform/iokit_audio/io_audio_device.h"

#include "platform/iokit_audio/io_audio_engine.h"

namespace iokit {

IOKIT_DEFINE_CLASS(IOAudioDevice)

IOAudioDevice::~IOAudioDevice() {
  deactivateAllAudioEngines();
}

bool IOAudioDevice::start(IOService* provider) {
  if (!IOService::start(provider))
    return false;
  if (initHardware(provider))
    return true;
  deactivateAllAudioEngines();
  return false;
}

void IOAudioDevice::stop(IOService* provider) {
  deactivateAllAudioEngines();
  IOService::stop(provider);
}

bool IOAudioDevice::initHardware(IOService*) {
  return true;
}

void IOAudioDevice::setDeviceName(const char* name) {
  deviceName_ = name ? name : "";
}

void IOAudioDevice::setDeviceShortName(const char* name) {
  deviceShortName_ = name ? name : "";
}

void IOAudioDevice::setManufacturerName(const char* name) {
  manufacturerName_ = name ? name : "";
}

IOReturn IOAudioDevice::activateAudioEngine(IOAudioEngine* engine) {
  if (!engine || !engine->attach(this))
    return kIOReturnBadArgument;
  engine->retain();
  if (!engine->start(this)) {
    engine->detach(this);
    engine->release();
    return kIOReturnError;
  }
  // The number is the list's size before this engine joins it: the first gets ":0", the second
  // ":1". An engine that fails to start uses up no number.
  engine->globalUniqueID_ =
      std::string(engine->getMetaClass()->getClassName()) + ":" +
      std::to_string(engines_.size());
  engines_.push_back(engine);
  return kIOReturnSuccess;
}

void IOAudioDevice::deactivateAllAudioEngines() {
  while (!engines_.empty()) {
    IOAudioEngine* engine = engines_.back();
    // Taken off the list before it is stopped, so the list never holds an engine that has been
    // released.
    engines_.pop_back();
    engine->stop(this);
    engine->detach(this);
    engine->release();
  }
}

}  // namespace iokit
