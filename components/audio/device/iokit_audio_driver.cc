/*
 * Carries 48 kHz 16-bit mono sound between the delegate and two devices found by fixed UIDs,
 * through one audio unit per direction. Opening configures and stores both units; starting runs
 * them, input first, and then sets a run loop timer that polls them. When a tick finds either unit
 * stopped, later ticks rebuild and restart the pair without the owner's help. The callbacks get
 * the driver as their context and read its stored input unit and format, so the driver must
 * outlive the units. Open must come before Start and Stop, which check that both units exist.
 */
#include "components/audio/device/iokit_audio_driver.h"

#include <cstring>

#include "base/logging.h"
#include "platform/cf/run_loop.h"
#include "platform/coreaudio/audio_hardware.h"

namespace component {

using coreaudio::AudioDeviceID;
using coreaudio::AudioUnit;
using coreaudio::kNoErr;
using coreaudio::OSStatus;
using coreaudio::StreamFormat;

// Both are UIDs, not display names. OpenUnits looks both devices up by them, never falling back to
// the system's defaults, and Watch asks for the output one to tell whether the devices are back.
const char output_device_name[] = "ZARuzidOrizUruzez:1";
const char input_device_name[] = "ZARuzidOrizUruzez:0";

namespace {

// 48 kHz 16-bit signed packed mono, keeping the reserved word of `format`.
void SetHostFormat(StreamFormat* format) {
  format->sampleRate = 48000;
  format->formatID = coreaudio::kFormatLinearPCM;
  format->formatFlags =
      coreaudio::kFormatFlagIsSignedInteger | coreaudio::kFormatFlagIsPacked;
  // These sizes must agree with each other: one 16-bit channel makes a frame of 2 bytes, and a
  // packet of linear PCM is one frame, so 1 * 2 = 2 bytes. OnRecord computes its byte count from
  // bytesPerFrame.
  format->bytesPerPacket = 2;
  format->framesPerPacket = 1;
  format->bytesPerFrame = 2;
  format->channelsPerFrame = 1;
  format->bitsPerChannel = 16;
}

// The messages of the unit steps that differ between the two directions.
struct Direction {
  const char* enableFailed;
  // Names the opposite bus, since a unit opened for one direction has the other one switched off.
  const char* disableFailed;
  const char* callbackFailed;
  const char* opened;
};

const Direction kOutput = {
    "Error: Couldn't enable unit's output bus. Code: ",
    "Error: Couldn't disable unit's input bus. Code: ",
    "Error: Couldn't set output unit's callback. Code: ",
    "Output device successfully opened",
};

const Direction kInput = {
    "Error: Couldn't enable unit's input bus. Code: ",
    "Error: Couldn't disable unit's output bus. Code: ",
    "Error: Couldn't set input unit's callback. Code: ",
    "Input device successfully opened",
};

// Returns 0 both when the query fails and when there is no default device; only the log tells the
// two apart.
AudioDeviceID DefaultDevice(OSStatus (*query)(AudioDeviceID*),
                            const char* missing) {
  AudioDeviceID device = 0;
  OSStatus err = query(&device);
  if (err != kNoErr) {
    LOG(INFO) << "Error: AudioObjectGetPropertyData() failed. "
              << "Code: " << err;
    return 0;
  }
  if (device == 0)
    LOG(INFO) << missing;
  return device;
}

}  // namespace

IOKitAudioDriver::IOKitAudioDriver() = default;

// The timer goes first because its callback holds a bare pointer to this driver. The units go too,
// since their callbacks hold the same pointer.
IOKitAudioDriver::~IOKitAudioDriver() {
  StopWatching();
  if (input_unit_)
    coreaudio::DisposeAudioUnit(input_unit_);
  if (output_unit_)
    coreaudio::DisposeAudioUnit(output_unit_);
}

// Ends any watch before touching the units, so that a recovery begun earlier does not carry over
// into the newly opened pair.
bool IOKitAudioDriver::DoOpen() {
  StopWatching();
  return OpenUnits();
}

bool IOKitAudioDriver::OpenUnits() {
  // Units stored over running ones would keep playing with this driver as
  // their context.
  if (input_unit_ || output_unit_)
    CloseUnits();
  AudioDeviceID output = AudioDeviceIDFromUID(output_device_name);
  if (!output)
    return false;
  // A failed output unit does not keep the input from being tried, but the result is true only if
  // both opened. After a false result one unit may still be stored; the next OpenUnits, Close or
  // the destructor disposes of it.
  bool outputOpened = OpenOutputDevice(output);
  if (outputOpened)
    PrintUnitInfo(output, output_unit_);
  AudioDeviceID input = AudioDeviceIDFromUID(input_device_name);
  if (!input)
    return false;
  bool inputOpened = OpenInputDevice(input);
  if (inputOpened)
    PrintUnitInfo(input, input_unit_);
  return outputOpened && inputOpened;
}

void IOKitAudioDriver::DoClose() {
  StopWatching();
  CloseUnits();
}

void IOKitAudioDriver::CloseUnits() {
  // Each pointer is cleared even if disposal failed, so the destructor does not dispose of the
  // unit again and a later Start stops at its CHECK.
  for (AudioUnit* unit : {&input_unit_, &output_unit_}) {
    OSStatus err = coreaudio::DisposeAudioUnit(*unit);
    if (err != kNoErr)
      LOG(INFO) << "CloseComponent() failed. Code " << err;
    *unit = nullptr;
  }
}

bool IOKitAudioDriver::DoStart() {
  if (!StartUnits())
    return false;
  // Only after both units have started: a tick that found one not running would take the audio
  // system for lost.
  StartWatching();
  return true;
}

bool IOKitAudioDriver::StartUnits() {
  CHECK(input_unit_) << "No input unit";
  CHECK(output_unit_) << "No output unit";
  OSStatus err = coreaudio::StartAudioUnit(input_unit_);
  if (err == kNoErr)
    err = coreaudio::StartAudioUnit(output_unit_);
  if (err != kNoErr) {
    LOG(INFO) << "Error: Couldn't start units. Code " << err;
    return false;
  }
  return true;
}

// The watch has to end before the units stop, or the next tick would see them idle and start them
// again. A failure to stop the input is only logged, so the output is still stopped.
void IOKitAudioDriver::DoStop() {
  StopWatching();
  CHECK(input_unit_) << "No input unit";
  CHECK(output_unit_) << "No output unit";
  OSStatus err = coreaudio::StopAudioUnit(input_unit_);
  if (err != kNoErr)
    LOG(INFO) << "Error: Couldn't stop input unit. Code " << err;
  err = coreaudio::StopAudioUnit(output_unit_);
  if (err != kNoErr)
    LOG(INFO) << "Error: Couldn't stop output unit. Code " << err;
}

// The timer lives on the calling thread's run loop, so Start must be called where that loop keeps
// running. The first check comes one full interval after the start. In the common modes it also
// fires while the loop runs in another mode of that set.
void IOKitAudioDriver::StartWatching() {
  cf::RunLoop* loop = cf::RunLoop::Current();
  const cf::Duration interval = cf::Seconds(kWatchIntervalSeconds);
  watch_ = std::make_unique<cf::RunLoopTimer>(loop, loop->Now() + interval,
                                              interval, [this] { Watch(); });
  watch_->Add({cf::kCommonModes});
}

// Harmless without a timer, as before the first Start. Clearing the flag makes the next watch
// begin by checking the units rather than by reopening them.
void IOKitAudioDriver::StopWatching() {
  if (watch_)
    watch_->Invalidate();
  watch_.reset();
  lost_ = false;
}

// Runs in two states. While sound is on, a tick that finds either unit stopped just sets the flag
// and logs once; reopening waits for the next tick. While sound is lost, each tick tries to
// reopen, and the flag stays set until both units are open and started, so a failed try is
// repeated an interval later.
void IOKitAudioDriver::Watch() {
  if (!lost_) {
    // Both start as false and the queries' results are ignored, so a query that fails without
    // writing its flag counts as a stopped unit.
    bool input_running = false;
    bool output_running = false;
    coreaudio::GetIsRunning(input_unit_, &input_running);
    coreaudio::GetIsRunning(output_unit_, &output_running);
    if (input_running && output_running)
      return;
    lost_ = true;
    LOG(WARNING) << "The audio system went away; the host's sound stops "
                    "until it is back";
    return;
  }
  // Asked quietly first: opening logs every missing device.
  AudioDeviceID output = 0;
  if (coreaudio::GetDeviceForUID(output_device_name, &output) != kNoErr ||
      !output)
    return;
  // Not DoOpen and DoStart: those would destroy or replace the timer whose callback is running
  // here, and DoOpen would also clear the lost state before recovery had succeeded.
  if (!OpenUnits() || !StartUnits())
    return;
  lost_ = false;
  LOG(WARNING) << "The audio system is back; the host's sound goes on";
}

bool IOKitAudioDriver::OpenOutputDevice(AudioDeviceID device) {
  return OpenUnit(device, /*output=*/true, &output_unit_, &output_format_);
}

bool IOKitAudioDriver::OpenInputDevice(AudioDeviceID device) {
  return OpenUnit(device, /*output=*/false, &input_unit_, &input_format_);
}

// Builds a unit in a local variable and hands it out, with its format, only after the last step
// succeeded; on failure the caller's pointer and format keep their values. The steps depend on
// their order: I/O is enabled before the device is assigned, and device and format are set before
// the unit is initialized.
bool IOKitAudioDriver::OpenUnit(AudioDeviceID device,
                                bool output,
                                AudioUnit* unit,
                                StreamFormat* format) {
  const Direction& direction = output ? kOutput : kInput;
  coreaudio::AudioComponent component =
      coreaudio::FindAudioComponent(coreaudio::kHALOutputUnitDescription);
  if (!component) {
    LOG(INFO) << "Error: Component not found";
    return false;
  }
  AudioUnit instance = nullptr;
  OSStatus err = coreaudio::NewAudioUnit(component, &instance);
  if (err != kNoErr) {
    LOG(INFO) << "Error: Couldn't create component instance. Code: " << err;
    return false;
  }

  // Every failure after the instance exists must leave through here, or the instance would leak.
  auto fail = [&](const char* message, OSStatus err) {
    LOG(INFO) << message << err;
    coreaudio::DisposeAudioUnit(instance);
    return false;
  };
  // Element 0 plays to the device and element 1 records from it; the
  // device's side of an element is the scope named after its direction.
  const coreaudio::AudioUnitElement element =
      output ? coreaudio::kOutputElement : coreaudio::kInputElement;
  const coreaudio::AudioUnitElement otherElement =
      output ? coreaudio::kInputElement : coreaudio::kOutputElement;
  // For output, the device side is the output scope of element 0 and the client side its input
  // scope. For input, the device side is the input scope of element 1 and sound comes out at its
  // output scope.
  const coreaudio::AudioUnitScope deviceSide =
      output ? coreaudio::kScopeOutput : coreaudio::kScopeInput;
  const coreaudio::AudioUnitScope clientSide =
      output ? coreaudio::kScopeInput : coreaudio::kScopeOutput;

  err = coreaudio::SetEnableIO(instance, deviceSide, element, true);
  if (err != kNoErr)
    return fail(direction.enableFailed, err);
  err = coreaudio::SetEnableIO(instance, clientSide, otherElement, false);
  if (err != kNoErr)
    return fail(direction.disableFailed, err);
  err = coreaudio::SetCurrentDevice(instance, device);
  if (err != kNoErr)
    return fail("Error: Couldn't associate device with audio unit. Code: ",
                err);
  StreamFormat streamFormat;
  // The device's format is read only as a starting value. The host format then overwrites it and
  // is set on the client side alone, leaving the device's side as it was.
  err =
      coreaudio::GetStreamFormat(instance, deviceSide, element, &streamFormat);
  if (err != kNoErr)
    return fail("Error: Couln't read stream format. Code: ", err);
  SetHostFormat(&streamFormat);
  err = coreaudio::SetStreamFormat(instance, clientSide, element, streamFormat);
  if (err != kNoErr)
    return fail("Error: Couln't write stream format. Code: ", err);
  err = coreaudio::InitializeAudioUnit(instance);
  if (err != kNoErr)
    return fail("Error: AudioUnitInitialize() failed. Code: ", err);
  // An output unit asks OnRender for sound to play. An input unit only announces recorded sound
  // through OnRecord, which then has to fetch it.
  err = output ? coreaudio::SetRenderCallback(instance, coreaudio::kScopeInput,
                                              coreaudio::kOutputElement,
                                              OnRender, this)
               : coreaudio::SetInputCallback(instance, coreaudio::kScopeGlobal,
                                             coreaudio::kOutputElement,
                                             OnRecord, this);
  if (err != kNoErr)
    return fail(direction.callbackFailed, err);

  LOG(INFO) << direction.opened;
  *unit = instance;
  *format = streamFormat;
  return true;
}

void IOKitAudioDriver::PrintUnitInfo(AudioDeviceID device, AudioUnit unit) {
  // What a diagnostic build would print; nothing here uses the values.
  std::string name, uid;
  StreamFormat deviceFormat, clientFormat;
  coreaudio::GetDeviceName(device, &name);
  coreaudio::GetDeviceUID(device, &uid);
  coreaudio::GetStreamFormat(unit, coreaudio::kScopeOutput,
                             coreaudio::kOutputElement, &deviceFormat);
  coreaudio::GetStreamFormat(unit, coreaudio::kScopeInput,
                             coreaudio::kOutputElement, &clientFormat);
}

// Returns 0 for an empty UID, a failed query or an unknown device, so callers need to test for 0
// alone. An empty UID is not logged.
AudioDeviceID IOKitAudioDriver::AudioDeviceIDFromUID(const std::string& uid) {
  if (uid.empty())
    return 0;
  AudioDeviceID device = 0;
  OSStatus err = coreaudio::GetDeviceForUID(uid, &device);
  if (err != kNoErr) {
    LOG(INFO) << "Error: AudioObjectGetPropertyData() failed. "
              << "Code: " << err;
    return 0;
  }
  if (device == 0)
    LOG(INFO) << "Error: Couldn't find device with UID: " << uid;
  return device;
}

AudioDeviceID IOKitAudioDriver::DefaultInputAudioDeviceID() {
  return DefaultDevice(coreaudio::GetDefaultInputDevice,
                       "Error: Couldn't find default input device");
}

AudioDeviceID IOKitAudioDriver::DefaultOutputAudioDeviceID() {
  return DefaultDevice(coreaudio::GetDefaultOutputDevice,
                       "Error: Couldn't find default output device");
}

OSStatus IOKitAudioDriver::OnRender(void* context,
                                    coreaudio::AudioUnitRenderActionFlags*,
                                    const coreaudio::AudioTimeStamp* timeStamp,
                                    uint32,
                                    uint32,
                                    coreaudio::AudioBufferList* data) {
  auto* driver = static_cast<IOKitAudioDriver*>(context);
  coreaudio::AudioBuffer& buffer = data->buffers[0];
  // The delegate may write nothing, as PlaybackCursor does while not locked; without the zeros,
  // whatever the buffer held would be played.
  std::memset(buffer.data, 0, buffer.dataByteSize);
  driver->RenderCallback(buffer.data, static_cast<int>(buffer.dataByteSize),
                         static_cast<int64>(timeStamp->sampleTime));
  return kNoErr;
}

// Called when the input unit has sound ready, and pulls it with a render call on that unit. For
// 480 frames it asks for 480 * 2 = 960 bytes. On failure the delegate hears nothing of the block,
// and the next one shows the gap by its sample time.
OSStatus IOKitAudioDriver::OnRecord(
    void* context,
    coreaudio::AudioUnitRenderActionFlags* actionFlags,
    const coreaudio::AudioTimeStamp* timeStamp,
    uint32 busNumber,
    uint32 frameCount,
    coreaudio::AudioBufferList*) {
  auto* driver = static_cast<IOKitAudioDriver*>(context);
  // No data pointer: the unit lends its own memory.
  coreaudio::AudioBufferList list = {
      1, {{1, frameCount * driver->input_format_.bytesPerFrame, nullptr}}};
  OSStatus err =
      coreaudio::RenderAudioUnit(driver->input_unit_, actionFlags, timeStamp,
                                 busNumber, frameCount, &list);
  if (err != kNoErr) {
    LOG(INFO) << "Error: AudioUnitRender() failed. Code " << err;
    return err;
  }
  // Pointer and size are taken from the list as the render call left it. The memory belongs to the
  // unit, so the delegate must copy what it wants to keep.
  driver->RecordCallback(list.buffers[0].data,
                         static_cast<int>(list.buffers[0].dataByteSize),
                         static_cast<int64>(timeStamp->sampleTime));
  return kNoErr;
}

}  // namespace component
