// The host's audio device on the driver's two loop-back devices: an output
// unit on the microphone, "ZARuzidOrizUruzez:1", into which the host plays
// the phone's sound, and an input unit on the headphone,
// "ZARuzidOrizUruzez:0", from which it records what applications play.
// Both carry 48 kHz 16-bit mono samples. While started, a timer on the loop
// that started it checks that both units still run; when the audio system
// goes away (its daemon died) that is logged, and the units are opened and
// started again as soon as the devices are back. Threads as for AudioDriver.
#ifndef COMPONENTS_AUDIO_DEVICE_IOKIT_AUDIO_DRIVER_H_
#define COMPONENTS_AUDIO_DEVICE_IOKIT_AUDIO_DRIVER_H_

#include <memory>
#include <string>

#include "components/audio/device/audio_driver.h"
#include "platform/cf/run_loop_timer.h"
#include "platform/coreaudio/audio_unit.h"
#include "platform/coreaudio/coreaudio_types.h"

namespace component {

extern const char output_device_name[];
extern const char input_device_name[];

class IOKitAudioDriver : public AudioDriver {
 public:
  // How often a started driver looks at its units, and retries opening them
  // while the audio system is gone.
  static constexpr double kWatchIntervalSeconds = 1.0;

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
  bool OpenUnits();
  void CloseUnits();
  bool StartUnits();
  void StartWatching();
  void StopWatching();
  // A timer tick: notices units that stopped running, and re-opens them once
  // the devices are there again.
  void Watch();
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
  std::unique_ptr<cf::RunLoopTimer> watch_;
  // The units stopped without a Stop: the audio system went away.
  bool lost_ = false;
};

}  // namespace component

#endif  // COMPONENTS_AUDIO_DEVICE_IOKIT_AUDIO_DRIVER_H_
