// An audio device: names shown to users and the engines it publishes. The
// driver's subclass sets the names and activates its engines in
// initHardware. Hosts read names and engines once the device has started;
// start and stop run on the host's thread.
#ifndef PLATFORM_IOKIT_AUDIO_IO_AUDIO_DEVICE_H_
#define PLATFORM_IOKIT_AUDIO_IO_AUDIO_DEVICE_H_

#include <string>
#include <vector>

#include "platform/iokit_audio/io_service.h"
#include "platform/iokit_audio/io_types.h"

namespace iokit {

class IOAudioEngine;

class IOAudioDevice : public IOService {
 public:
  IOKIT_DECLARE_CLASS(IOAudioDevice);

  // Calls initHardware; when that fails, the engines it activated go.
  bool start(IOService* provider) override;
  // Stops and lets go of every engine.
  void stop(IOService* provider) override;
  virtual bool initHardware(IOService* provider);

  void setDeviceName(const char* name);
  void setDeviceShortName(const char* name);
  void setManufacturerName(const char* name);

  // Attaches and starts the engine, which calls its initHardware. On
  // success the device keeps a reference and the engine's unique ID is
  // "<engine class name>:<number of engines activated before it>"; on
  // failure the device keeps nothing and returns the error.
  virtual IOReturn activateAudioEngine(IOAudioEngine* engine);

  const std::string& getDeviceName() const { return deviceName_; }
  const std::string& getDeviceShortName() const { return deviceShortName_; }
  const std::string& getManufacturerName() const { return manufacturerName_; }
  const std::vector<IOAudioEngine*>& getAudioEngines() const {
    return engines_;
  }

 protected:
  ~IOAudioDevice() override;

 private:
  void deactivateAllAudioEngines();

  std::string deviceName_;
  std::string deviceShortName_;
  std::string manufacturerName_;
  std::vector<IOAudioEngine*> engines_;
};

}  // namespace iokit

#endif  // PLATFORM_IOKIT_AUDIO_IO_AUDIO_DEVICE_H_
