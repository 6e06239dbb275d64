// The host's audio device on the driver's two loop-back devices: an output
// unit on the microphone, "ZARuzidOrizUruzez:1", into which the host plays
// the phone's sound, and an input unit on the headphone,
// "ZARuzidOrizUruzez:0", from which it records what applications play.
// Both carry 48 kHz 16-bit mono samples. Threads as for AudioDriver.
#ifndef COMPONENTS_AUDIO_DEVICE_IOKIT_AUDIO_DRIVER_H_
#define COMPONENTS_AUDIO_DEVICE_IOKIT_AUDIO_DRIVER_H_

#include <string>

#include "components/audio/device/audio_driver.h"
#include "platform/coreaudio/audio_unit.h"
#include "platform/coreaudio/coreaudio_types.h"

namespace component {

extern const char output_device_name[];
extern const char input_device_name[];

class IOKitAudioDriver : public AudioDriver {
 public:
  IOKitAudioDriver();
  // Closes the units, which must not outlive the driver they call.
  ~IOKitAudioDriver();
  IOKitAudioDriver(const IOKitAudioDriver&) = delete;
  IOKitAudioDriver& operator=(const IOKitAudioDriver&) = delete;

  // The units' callbacks, with the driver as their context.
  static coreaudio::OSStatus OnRender(
      void* context,
      coreaudio::AudioUnitRenderActionFlags* actionFlags,
      const coreaudio::AudioTimeStamp* timeStamp,
      uint32 busNumber,
      uint32 frameCount,
      coreaudio::AudioBufferList* data);
  static coreaudio::OSStatus OnRecord(
      void* context,
      coreaudio::AudioUnitRenderActionFlags* actionFlags,
      const coreaudio::AudioTimeStamp* timeStamp,
      uint32 busNumber,
      uint32 frameCount,
      coreaudio::AudioBufferList* data);

  // The device with this UID, or 0 (logged).
  static coreaudio::AudioDeviceID AudioDeviceIDFromUID(const std::string& uid);
  static coreaudio::AudioDeviceID DefaultInputAudioDeviceID();
  static coreaudio::AudioDeviceID DefaultOutputAudioDeviceID();

 protected:
  // Closes units left open by an earlier Open first.
  bool DoOpen() override;
  void DoClose() override;
  bool DoStart() override;
  void DoStop() override;

 private:
  bool OpenOutputDevice(coreaudio::AudioDeviceID device);
  bool OpenInputDevice(coreaudio::AudioDeviceID device);
  // The steps both share; false (logged) with nothing kept on a failure.
  bool OpenUnit(coreaudio::AudioDeviceID device,
                bool output,
                coreaudio::AudioUnit* unit,
                coreaudio::StreamFormat* format);
  static void PrintUnitInfo(coreaudio::AudioDeviceID device,
                            coreaudio::AudioUnit unit);

  coreaudio::AudioUnit output_unit_ = nullptr;
  coreaudio::StreamFormat output_format_ = {};
  coreaudio::AudioUnit input_unit_ = nullptr;
  coreaudio::StreamFormat input_format_ = {};
};

}  // namespace component

#endif  // COMPONENTS_AUDIO_DEVICE_IOKIT_AUDIO_DRIVER_H_
