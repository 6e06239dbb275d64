/*
 * Plays or records one audio stream through the server, running a client callback once per block
 * on the unit's own thread. A client finds the component, creates a unit, picks a direction and
 * device, sets a callback, then initialises and starts it. Initialising opens the connection and
 * freezes the settings, though callbacks may still change while the unit is stopped. For playback
 * the callback's 16-bit samples are sent as floats; for recording a received block is converted
 * and the callback collects it with RenderAudioUnit. A global set records which units are open.
 */
#include "platform/coreaudio/audio_unit.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "platform/audio_protocol/audio_protocol.h"
#include "platform/coreaudio/audio_hardware.h"
#include "platform/coreaudio/fault_injection.h"
#include "platform/coreaudio/sample_conversion.h"
#include "platform/coreaudio/server_connection.h"

namespace coreaudio {

using audio_protocol::MessageReader;
using audio_protocol::MessageType;
using audio_protocol::MessageWriter;

struct AudioComponentRecord {
  ComponentDescription description;
};

namespace {

const AudioComponentRecord kHALOutputUnit = {kHALOutputUnitDescription};

StreamFormat ClientFormat(double sampleRate) {
  return {sampleRate,
          kFormatLinearPCM,
          kFormatFlagIsSignedInteger | kFormatFlagIsPacked,
          2,
          1,
          2,
          1,
          16,
          0};
}

// Interleaved 32-bit floats: 4 bytes per channel in a frame, so 4 for mono and 8 for two channels.
StreamFormat DeviceFormat(const AudioDeviceInfo& device) {
  return {static_cast<double>(device.sampleRate),
          kFormatLinearPCM,
          kFormatFlagIsFloat | kFormatFlagIsPacked,
          4 * device.channels,
          1,
          4 * device.channels,
          device.channels,
          32,
          0};
}

// The ninth field, which both builders above set to 0, is not compared. The rate must match
// exactly, since this code does no resampling.
bool SameSamples(const StreamFormat& a, const StreamFormat& b) {
  return a.sampleRate == b.sampleRate && a.formatID == b.formatID &&
         a.formatFlags == b.formatFlags &&
         a.bytesPerPacket == b.bytesPerPacket &&
         a.framesPerPacket == b.framesPerPacket &&
         a.bytesPerFrame == b.bytesPerFrame &&
         a.channelsPerFrame == b.channelsPerFrame &&
         a.bitsPerChannel == b.bitsPerChannel;
}

// kNoErr when `scope` is the client's or the device's side of `element`,
// with `*clientSide` saying which.
OSStatus SideOf(AudioUnitScope scope,
                AudioUnitElement element,
                bool* clientSide) {
  // The client writes to the input scope of the output element and reads from the output scope of
  // the input element; the other two pairs are the device's side. With both arguments wrong, the
  // element's error wins.
  if (element != kOutputElement && element != kInputElement)
    return kErrInvalidElement;
  if (scope != kScopeInput && scope != kScopeOutput)
    return kErrInvalidScope;
  *clientSide = (element == kOutputElement) == (scope == kScopeInput);
  return kNoErr;
}

}  // namespace

// One open unit. Callers' threads set it up and the I/O thread reads the settings without a lock,
// which is why the setters refuse once the server is set, or once started for the callbacks. The
// thread must be joined before destruction, because destroying a joinable std::thread ends the
// process.
struct AudioUnitInstance {
  ~AudioUnitInstance() {
    if (wakeFd >= 0)
      close(wakeFd);
  }

  bool plays() const { return enabled[kOutputElement]; }
  void run();
  void render(uint64_t sampleTime);
  void deliver(uint64_t sampleTime, const std::vector<float>& samples);
  void stop();

  // Indexed by element. A new unit plays; recording needs output switched off and input switched
  // on.
  bool enabled[2] = {true, false};
  AudioDeviceID device = 0;
  AudioDeviceInfo deviceInfo;
  StreamFormat clientFormat[2] = {ClientFormat(48000), ClientFormat(48000)};
  AURenderCallback renderCallback = nullptr;
  void* renderContext = nullptr;
  AURenderCallback inputCallback = nullptr;
  void* inputContext = nullptr;

  std::unique_ptr<ServerConnection> server;  // once initialised
  uint32_t blockFrames = 0;
  int wakeFd = -1;
  std::thread thread;
  bool started = false;
  // Set when the I/O thread quits by itself, not through stop(), and never cleared, so such a unit
  // cannot be started again.
  std::atomic<bool> ended{false};

  // The I/O thread's.
  std::vector<int16_t> samples;
  std::vector<float> floats;
};

namespace {

std::mutex& UnitsLock() {
  static std::mutex* lock = new std::mutex;
  return *lock;
}

std::set<AudioUnitInstance*>& Units() {
  static std::set<AudioUnitInstance*>* units = new std::set<AudioUnitInstance*>;
  return *units;
}

// The unit whose input callback runs on this thread, if any.
thread_local AudioUnitInstance* t_inputCallbackUnit = nullptr;

bool IsOpen(AudioUnit unit) {
  std::lock_guard<std::mutex> hold(UnitsLock());
  // Only the pointer's value is looked up, so a handle already disposed of is refused without
  // being read.
  return unit && Units().count(unit) != 0;
}

// How every call on a unit begins: kErrBadInstance for a unit that is not
// open, else the step's injected fault, if any.
OSStatus Enter(AudioUnit unit, FaultStep step) {
  return IsOpen(unit) ? TakeFault(step) : kErrBadInstance;
}

// The render callback (input scope) or the input callback (global scope),
// both on element 0.
OSStatus SetCallback(AudioUnit unit,
                     bool render,
                     AudioUnitScope scope,
                     AudioUnitElement element,
                     AURenderCallback callback,
                     void* context) {
  OSStatus result = Enter(unit, render ? FaultStep::kSetRenderCallback
                                       : FaultStep::kSetInputCallback);
  if (result != kNoErr)
    return result;
  if (scope != (render ? kScopeInput : kScopeGlobal))
    return kErrInvalidScope;
  if (element != kOutputElement)
    return kErrInvalidElement;
  // The I/O thread reads both fields without a lock, so they change only while it is not running.
  // A null callback is accepted: playback then sends silence and recorded blocks are dropped.
  if (unit->started)
    return kErrCannotDoInCurrentContext;
  (render ? unit->renderCallback : unit->inputCallback) = callback;
  (render ? unit->renderContext : unit->inputContext) = context;
  return kNoErr;
}

}  // namespace

// Waits on the server and the wake descriptor at once. Leaving through the wake descriptor is a
// requested stop, while each break means that the connection or the poll failed and marks the unit
// as ended.
void AudioUnitInstance::run() {
  std::vector<uint8_t> buffer;
  pollfd fds[2] = {{server->fd(), POLLIN, 0}, {wakeFd, POLLIN, 0}};
  for (;;) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR)
        continue;
      break;
    }
    if (fds[1].revents)
      return;
    if (audio_protocol::ReceiveMessage(server->fd(), &buffer) <= 0)
      break;
    MessageReader message(buffer.data(), buffer.size());
    uint64_t sampleTime;
    if (!message.ReadU64(&sampleTime))
      continue;
    if (message.type() == MessageType::kNeedBlock && plays()) {
      render(sampleTime);
    } else if (message.type() == MessageType::kBlock && !plays() &&
               message.ReadFloats(&floats) && floats.size() == blockFrames) {
      deliver(sampleTime, floats);
    }
  }
  ended.store(true);
}

void AudioUnitInstance::render(uint64_t sampleTime) {
  // Zeroed for each block, so a callback that is absent or writes nothing yields silence instead
  // of the previous block.
  samples.assign(blockFrames, 0);
  if (renderCallback) {
    AudioBufferList list = {
        1, {{1, static_cast<uint32_t>(samples.size() * 2), samples.data()}}};
    AudioUnitRenderActionFlags flags = 0;
    AudioTimeStamp timeStamp = {static_cast<double>(sampleTime)};
    renderCallback(renderContext, &flags, &timeStamp, kOutputElement,
                   blockFrames, &list);
  }
  floats.resize(blockFrames);
  SamplesToFloat(samples.data(), blockFrames, floats.data());
  MessageWriter block(MessageType::kBlock);
  block.WriteU64(sampleTime);
  block.WriteFloats(floats.data(), blockFrames);
  audio_protocol::SendMessage(server->fd(), block);
}

void AudioUnitInstance::deliver(uint64_t sampleTime,
                                const std::vector<float>& block) {
  samples.resize(blockFrames);
  SamplesFromFloat(block.data(), blockFrames, samples.data());
  if (!inputCallback)
    return;
  AudioUnitRenderActionFlags flags = 0;
  AudioTimeStamp timeStamp = {static_cast<double>(sampleTime)};
  // Marks this thread as being inside the callback, which is the only time RenderAudioUnit hands
  // out samples. The callback gets no buffer list and has to ask for the data that way.
  t_inputCallbackUnit = this;
  inputCallback(inputContext, &flags, &timeStamp, kInputElement, blockFrames,
                nullptr);
  t_inputCallbackUnit = nullptr;
}

// Must not run on the I/O thread, since it waits for that thread to finish. A thread that has
// already ended by itself still has to be joined.
void AudioUnitInstance::stop() {
  if (!started)
    return;
  uint64_t one = 1;
  ssize_t written = write(wakeFd, &one, sizeof(one));
  (void)written;  // a full counter wakes the thread all the same
  thread.join();
  // Reset the counter, or a restarted thread would stop at once.
  uint64_t count;
  ssize_t read_bytes = read(wakeFd, &count, sizeof(count));
  (void)read_bytes;
  started = false;
  if (!ended.load()) {
    // Sent only after the join, because the I/O thread reads the same connection and could take
    // the reply. An ended connection is not asked, and the status that comes back is not used.
    int32_t status;
    server->RequestStatus(MessageWriter(MessageType::kStopStream), &status);
  }
}

AudioComponent FindAudioComponent(const ComponentDescription& description) {
  if (TakeFault(FaultStep::kFindComponent) != kNoErr)
    return nullptr;
  const ComponentDescription& known = kHALOutputUnit.description;
  return description.componentType == known.componentType &&
                 description.componentSubType == known.componentSubType &&
                 description.componentManufacturer ==
                     known.componentManufacturer
             ? &kHALOutputUnit
             : nullptr;
}

OSStatus NewAudioUnit(AudioComponent component, AudioUnit* unit) {
  if (!unit)
    return kErrParam;
  *unit = nullptr;
  // Compares addresses, so only the record that FindAudioComponent returns is accepted; null is
  // refused too.
  if (component != &kHALOutputUnit)
    return kErrBadInstance;
  OSStatus fault = TakeFault(FaultStep::kNewUnit);
  if (fault != kNoErr)
    return fault;
  auto* instance = new AudioUnitInstance;
  std::lock_guard<std::mutex> hold(UnitsLock());
  Units().insert(instance);
  *unit = instance;
  return kNoErr;
}

OSStatus DisposeAudioUnit(AudioUnit unit) {
  OSStatus result = Enter(unit, FaultStep::kDispose);
  if (result != kNoErr)
    return result;
  // The order matters: the I/O thread uses the unit until stop() returns, and the handle must
  // leave the set before the memory is freed, so that later calls see it as closed.
  unit->stop();
  {
    std::lock_guard<std::mutex> hold(UnitsLock());
    Units().erase(unit);
  }
  delete unit;
  return kNoErr;
}

OSStatus SetEnableIO(AudioUnit unit,
                     AudioUnitScope scope,
                     AudioUnitElement element,
                     bool enable) {
  OSStatus result = Enter(unit, FaultStep::kSetEnableIO);
  if (result != kNoErr)
    return result;
  // Each element is switched on its device side: output scope for output, input scope for input.
  // An unknown element passes this test and is caught by the next one, before it can index the
  // array.
  if ((element == kOutputElement && scope != kScopeOutput) ||
      (element == kInputElement && scope != kScopeInput))
    return kErrInvalidScope;
  if (element != kOutputElement && element != kInputElement)
    return kErrInvalidElement;
  if (unit->server)
    return kErrCannotDoInCurrentContext;
  unit->enabled[element] = enable;
  return kNoErr;
}

OSStatus SetCurrentDevice(AudioUnit unit, AudioDeviceID device) {
  OSStatus result = Enter(unit, FaultStep::kSetCurrentDevice);
  if (result != kNoErr)
    return result;
  if (unit->server)
    return kErrCannotDoInCurrentContext;
  AudioDeviceInfo info;
  // Looked up before anything is stored, so an unknown device leaves the unit as it was.
  result = GetDeviceInfo(device, &info);
  if (result != kNoErr)
    return result;
  unit->device = device;
  unit->deviceInfo = info;
  for (StreamFormat& format : unit->clientFormat)
    format = ClientFormat(info.sampleRate);
  return kNoErr;
}

OSStatus GetStreamFormat(AudioUnit unit,
                         AudioUnitScope scope,
                         AudioUnitElement element,
                         StreamFormat* format) {
  OSStatus result = Enter(unit, FaultStep::kGetStreamFormat);
  if (result != kNoErr)
    return result;
  bool clientSide;
  result = SideOf(scope, element, &clientSide);
  if (result != kNoErr)
    return result;
  if (!format)
    return kErrParam;
  if (!clientSide && !unit->device)
    return kErrUninitialized;
  *format =
      clientSide ? unit->clientFormat[element] : DeviceFormat(unit->deviceInfo);
  return kNoErr;
}

OSStatus SetStreamFormat(AudioUnit unit,
                         AudioUnitScope scope,
                         AudioUnitElement element,
                         const StreamFormat& format) {
  OSStatus result = Enter(unit, FaultStep::kSetStreamFormat);
  if (result != kNoErr)
    return result;
  bool clientSide;
  result = SideOf(scope, element, &clientSide);
  if (result != kNoErr)
    return result;
  if (unit->server)
    return kErrCannotDoInCurrentContext;
  const StreamFormat& offered =
      clientSide ? unit->clientFormat[element] : DeviceFormat(unit->deviceInfo);
  // Nothing but the offered format is accepted, so a client cannot pick another rate or sample
  // type. On the device side a match changes nothing.
  if (!SameSamples(format, offered))
    return kErrFormatNotSupported;
  if (clientSide)
    unit->clientFormat[element] = format;
  return kNoErr;
}

OSStatus InitializeAudioUnit(AudioUnit unit) {
  OSStatus result = Enter(unit, FaultStep::kInitialize);
  if (result != kNoErr)
    return result;
  if (unit->server)
    return kNoErr;
  if (!unit->device)
    return kErrUninitialized;
  if (unit->enabled[kOutputElement] == unit->enabled[kInputElement])
    return kErrInvalidProperty;  // one direction per unit

  // Kept local until every check has passed, so a failed attempt leaves the unit uninitialised and
  // free to try again.
  std::unique_ptr<ServerConnection> server;
  result = ServerConnection::Connect(&server);
  if (result != kNoErr)
    return result;
  if (!server)
    return kErrNotRunning;
  MessageWriter open(MessageType::kOpenStream);
  open.WriteU32(unit->device);
  open.WriteU32(unit->plays() ? audio_protocol::kDirectionOutput
                              : audio_protocol::kDirectionInput);
  int32_t status;
  uint32_t blockFrames, channels;
  result = server->RequestStatus(open, &status, &blockFrames, &channels);
  if (result != kNoErr)
    return result;
  if (status != audio_protocol::kStatusOk)
    return StatusToOSStatus(status);
  // The client format is mono and samples are converted one for one, so a stream with more
  // channels cannot be served. The block size sets the length of the buffers and must be positive
  // and bounded.
  if (channels != 1 || blockFrames == 0 ||
      blockFrames > audio_protocol::kMaxBlockSamples)
    return kErrFormatNotSupported;
  // Non-blocking, so neither the write nor the read in stop() can hang.
  unit->wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (unit->wakeFd < 0)
    return kErrUnspecified;
  unit->blockFrames = blockFrames;
  unit->server = std::move(server);
  return kNoErr;
}

OSStatus SetRenderCallback(AudioUnit unit,
                           AudioUnitScope scope,
                           AudioUnitElement element,
                           AURenderCallback callback,
                           void* context) {
  return SetCallback(unit, /*render=*/true, scope, element, callback, context);
}

OSStatus SetInputCallback(AudioUnit unit,
                          AudioUnitScope scope,
                          AudioUnitElement element,
                          AURenderCallback callback,
                          void* context) {
  return SetCallback(unit, /*render=*/false, scope, element, callback, context);
}

OSStatus StartAudioUnit(AudioUnit unit) {
  OSStatus result = Enter(unit, FaultStep::kStart);
  if (result != kNoErr)
    return result;
  if (!unit->server)
    return kErrUninitialized;
  if (unit->started)
    return kNoErr;
  if (unit->ended.load())
    return kErrNotRunning;
  int32_t status;
  // The thread starts only after the reply is in, since its loop reads the same connection and
  // would compete for it.
  result = unit->server->RequestStatus(MessageWriter(MessageType::kStartStream),
                                       &status);
  if (result != kNoErr)
    return result;
  if (status != audio_protocol::kStatusOk)
    return StatusToOSStatus(status);
  unit->thread = std::thread(&AudioUnitInstance::run, unit);
  unit->started = true;
  return kNoErr;
}

OSStatus StopAudioUnit(AudioUnit unit) {
  OSStatus result = Enter(unit, FaultStep::kStop);
  if (result != kNoErr)
    return result;
  unit->stop();
  return kNoErr;
}

// Takes no injected fault. A unit whose connection failed counts as not running even before
// StopAudioUnit is called.
OSStatus GetIsRunning(AudioUnit unit, bool* running) {
  if (!IsOpen(unit))
    return kErrBadInstance;
  if (!running)
    return kErrParam;
  *running = unit->started && !unit->ended.load();
  return kNoErr;
}

OSStatus RenderAudioUnit(AudioUnit unit,
                         AudioUnitRenderActionFlags*,
                         const AudioTimeStamp*,
                         uint32_t,
                         uint32_t frameCount,
                         AudioBufferList* data) {
  OSStatus result = Enter(unit, FaultStep::kRender);
  if (result != kNoErr)
    return result;
  // The samples belong to the I/O thread and are only meaningful during its input callback, so
  // calls from elsewhere or for another unit are refused.
  if (t_inputCallbackUnit != unit)
    return kErrCannotDoInCurrentContext;
  if (!data || data->numberBuffers != 1 || frameCount != unit->blockFrames)
    return kErrParam;
  AudioBuffer& buffer = data->buffers[0];
  uint32_t bytes = frameCount * 2;
  // Without a buffer of its own the caller is lent the unit's samples, which last until the next
  // block. Otherwise the block is copied and needs two bytes a frame: 480 frames take 960 bytes.
  if (!buffer.data) {
    buffer.data = unit->samples.data();
  } else {
    if (buffer.dataByteSize < bytes)
      return kErrParam;
    std::copy(unit->samples.begin(), unit->samples.end(),
              static_cast<int16_t*>(buffer.data));
  }
  buffer.numberChannels = 1;
  buffer.dataByteSize = bytes;
  return kNoErr;
}

size_t CountAudioUnitsForTesting() {
  std::lock_guard<std::mutex> hold(UnitsLock());
  return Units().size();
}

}  // namespace coreaudio
