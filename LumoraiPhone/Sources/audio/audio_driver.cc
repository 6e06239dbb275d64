/*
 * Runs the phone's sound input and output through one I/O unit and hands the raw sample buffers to
 * a delegate. start() opens a fresh unit by walking an ordered list of set-up steps, activates the
 * audio session and starts the unit; stop() halts both but keeps the unit until the next start()
 * or the destructor disposes of it. While the unit runs, its render and input callbacks carry
 * samples between it and the delegate, subject to the mute flags. Interruption and route listeners
 * feed session events back in, and started_ decides whether playback resumes after an
 * interruption. Failures are mostly logged where they happen.
 */
#include "LumoraiPhone/Sources/audio/audio_driver.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "LumoraiPhone/Sources/base/Log.h"
#include "base/logging.h"
#include "base/stringprintf.h"
#include "base/values.h"
#include "platform/phone_audio/audio_session.h"

namespace phone {

using phone_audio::kInputBus;
using phone_audio::kNoErr;
using phone_audio::kOutputBus;
using phone_audio::kScopeGlobal;
using phone_audio::kScopeInput;
using phone_audio::kScopeOutput;
using phone_audio::OSStatus;

// The enumerators' order must match kStepTexts, because openDevice() uses the value as an index
// into that table. The order in which steps run is set separately by the kOrder lists.
enum class AudioDriver::OpenStep {
  kNew,
  kEnableInput,
  kEnableOutput,
  kInputFormat,
  kActivateSession,
  kInitialize,
  kOutputFormat,
  kRenderCallback,
  kInputCallback,
};

namespace {

// The texts of failed steps put the unit's name between the two parts.
struct StepText {
  // For example, "couldn't set the " + "Remote I/O unit" + "'s input client format" makes one
  // message.
  const char* before;
  const char* after;
};

// One entry for each OpenStep, in the same order. The empty pair belongs to kActivateSession,
// which reports kNoErr whatever happens, so its text is never logged.
constexpr StepText kStepTexts[] = {
    {"couldn't open the ", ""},
    {"couldn't enable input on the ", ""},
    {"couldn't enable output on the ", ""},
    {"couldn't set the ", "'s input client format"},
    {"", ""},
    {"Couldn't initialize the ", ""},
    {"couldn't set the ", "'s output client format"},
    {"Failed to set outputBus render callback on the ", ""},
    {"Failed to set input callback on the ", ""},
};

// Logs a failed step as "<what> (<status>)"; true when it failed.
bool Failed(OSStatus status, const std::string& what) {
  if (status == kNoErr)
    return false;
  PHONE_LOG(kLogError, "%s (%s)", what.c_str(), FormatStatus(status).c_str());
  return true;
}

// Logs a failed call as "<what><status in decimal>"; returns the status.
OSStatus Checked(OSStatus status, const char* what) {
  if (status != kNoErr) {
    PHONE_LOG(kLogError, "%s%d", what, status);
  }
  return status;
}

// The session takes its interruption listener once per process, so the
// listener reaches whichever driver lives now, not the first one.
AudioDriver*& LiveDriver() {
  static AudioDriver* driver = nullptr;
  return driver;
}

// Takes its own copy to lower the ASCII capitals in, so "Speaker" matches anywhere in the route's
// name whatever its case.
bool ContainsSpeaker(std::string route) {
  std::transform(route.begin(), route.end(), route.begin(), [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  });
  return route.find("speaker") != std::string::npos;
}

}  // namespace

// Reads the status as four characters, highest byte first, and quotes them if all are printable:
// 0x666D743F gives 'fmt?'. Otherwise small values are shown in decimal and the rest in hex. -50 is
// 0xFFFFFFCE, whose first byte is not printable, so it comes out as -50.
std::string FormatStatus(OSStatus status) {
  const uint32 code = static_cast<uint32>(status);
  char chars[5] = {static_cast<char>(code >> 24), static_cast<char>(code >> 16),
                   static_cast<char>(code >> 8), static_cast<char>(code), 0};
  if (std::all_of(chars, chars + 4,
                  [](char c) { return c >= 0x20 && c < 0x7f; }))
    return base::StringPrintf("'%s'", chars);
  // Both bounds are exclusive: 199999 prints in decimal, 200000 as 0x30d40.
  if (status > -200000 && status < 200000)
    return base::StringPrintf("%d", status);
  return base::StringPrintf("0x%x", code);
}

AudioDriver::AudioDriver() {
  // Set before the session is initialised, so an interruption finds this driver from the start. A
  // newer driver replaces an older one here.
  LiveDriver() = this;
  initAudioSession();
}

AudioDriver::~AudioDriver() {
  // A newer driver may have taken the slot; clearing it regardless would cut that one off from
  // interruptions.
  if (LiveDriver() == this)
    LiveDriver() = nullptr;
  stopAudioDevice();
  stopAudioSession();
  disposeUnit(audioUnit_);
  // The session would otherwise call a driver that is gone.
  phone_audio::SessionRemovePropertyListener(
      phone_audio::kAudioSessionProperty_AudioRouteChange,
      &AudioDriver::RouteChangeListener, this);
}

// Does nothing while already started. started_ follows the result of starting the unit, so after a
// failed start the next call disposes of the old unit and opens another.
void AudioDriver::start() {
  if (started_)
    return;
  // Only one unit at a time: the one a stop kept goes first.
  if (audioUnit_) {
    disposeUnit(audioUnit_);
    audioUnit_ = nullptr;
  }
  openAudioDevice();
  startAudioSession();
  started_ = startAudioDevice() == kNoErr;
}

// Clearing started_ also keeps the end of a pending interruption from starting the unit again. The
// unit itself stays allocated.
void AudioDriver::stop() {
  stopAudioDevice();
  stopAudioSession();
  started_ = false;
}

// The interruption listener gets a null client because it finds its driver through LiveDriver().
OSStatus AudioDriver::initAudioSession() {
  OSStatus status = phone_audio::SessionInitialize(
      &AudioDriver::InterruptionListener, nullptr);
  // A driver before this one initialised the session; the rest of the set-up
  // is this driver's own.
  if (status == phone_audio::kSessionAlreadyInitialized)
    status = kNoErr;
  // The chain runs left to right and ends at the first failure, with status holding that call's
  // result. The preferred buffer of 0.02 s would be 160 frames at 8000 Hz, or 320 bytes in this
  // driver's format.
  if (Failed(status, "Couldn't initialize audio session") ||
      Failed(status = phone_audio::SessionSetCategory(
                 phone_audio::kAudioSessionCategory_PlayAndRecord),
             "Couldn't set audio category") ||
      Failed(status = phone_audio::SessionAddPropertyListener(
                 phone_audio::kAudioSessionProperty_AudioRouteChange,
                 &AudioDriver::RouteChangeListener, this),
             "Couldn't set property listener for "
             "kAudioSessionProperty_AudioRouteChange") ||
      Failed(status = phone_audio::SessionSetPreferredIOBufferDuration(0.02f),
             "couldn't set i/o buffer duration")) {
    return status;
  }
  return kNoErr;
}

bool AudioDriver::openAudioDevice() {
  // Checked before any unit is made, so a wrong rate leaves audioUnit_ as it was.
  if (voiceProcessing_ && sampleRate_ != 8000.0) {
    PHONE_LOG(kLogInfo,
              "Error: Voice processing supports only 8KHz sample rate!");
    return false;
  }
  return (voiceProcessing_ ? openVoiceIODevice() : openAudioIODevice()) ==
         kNoErr;
}

OSStatus AudioDriver::openVoiceIODevice() {
  // Here the session is activated before the unit is initialised, and the output format and both
  // callbacks follow initialisation.
  static constexpr OpenStep kOrder[] = {
      OpenStep::kNew,
      OpenStep::kEnableInput,
      OpenStep::kEnableOutput,
      OpenStep::kInputFormat,
      OpenStep::kActivateSession,
      OpenStep::kInitialize,
      OpenStep::kOutputFormat,
      OpenStep::kRenderCallback,
      OpenStep::kInputCallback,
  };
  return openDevice(phone_audio::kUnitSubTypeVoiceProcessingIO,
                    "VoiceProcessing I/O unit", kOrder, std::size(kOrder));
}

OSStatus AudioDriver::openAudioIODevice() {
  // Unlike the voice order, everything is configured before initialisation, and there is no
  // activation step; start() activates the session after opening.
  static constexpr OpenStep kOrder[] = {
      OpenStep::kNew,           OpenStep::kEnableInput,
      OpenStep::kEnableOutput,  OpenStep::kRenderCallback,
      OpenStep::kInputCallback, OpenStep::kInputFormat,
      OpenStep::kOutputFormat,  OpenStep::kInitialize,
  };
  return openDevice(phone_audio::kUnitSubTypeRemoteIO, "Remote I/O unit",
                    kOrder, std::size(kOrder));
}

// Stops at the first failed step and returns its status. A unit that kNew already made stays in
// audioUnit_, to be disposed of by the next start() or the destructor.
OSStatus AudioDriver::openDevice(uint32 subtype,
                                 const char* name,
                                 const OpenStep* order,
                                 size_t steps) {
  for (size_t i = 0; i < steps; ++i) {
    const OSStatus status = runOpenStep(order[i], subtype);
    const StepText& text = kStepTexts[static_cast<size_t>(order[i])];
    if (Failed(status, std::string(text.before) + name + text.after))
      return status;
  }
  return kNoErr;
}

OSStatus AudioDriver::runOpenStep(OpenStep step, uint32 subtype) {
  switch (step) {
    // Fills audioUnit_, which the unit calls of the later steps use, so this step has to come
    // first in each order.
    case OpenStep::kNew:
      return phone_audio::NewUnit(
          phone_audio::FindUnitComponent({phone_audio::kUnitTypeOutput, subtype,
                                          phone_audio::kUnitManufacturerApple}),
          &audioUnit_);
    case OpenStep::kEnableInput:
      return phone_audio::EnableUnitIO(audioUnit_, kScopeInput, kInputBus,
                                       true);
    case OpenStep::kEnableOutput:
      return phone_audio::EnableUnitIO(audioUnit_, kScopeOutput, kOutputBus,
                                       true);
    // The format is set on the output scope of the input bus, the side where the unit hands
    // recorded samples to the program. kOutputFormat is the mirror case: the input scope of the
    // output bus, where the program hands samples in.
    case OpenStep::kInputFormat:
      fillStreamBasicDescription(&streamFormat_);
      return phone_audio::SetUnitStreamFormat(audioUnit_, kScopeOutput,
                                              kInputBus, streamFormat_);
    case OpenStep::kActivateSession:
      // Its failure is logged; the opening goes on.
      startAudioSession();
      return kNoErr;
    case OpenStep::kInitialize:
      return phone_audio::InitializeUnit(audioUnit_);
    case OpenStep::kOutputFormat:
      fillStreamBasicDescription(&streamFormat_);
      return phone_audio::SetUnitStreamFormat(audioUnit_, kScopeInput,
                                              kOutputBus, streamFormat_);
    case OpenStep::kRenderCallback:
      return phone_audio::SetUnitRenderCallback(
          audioUnit_, kScopeInput, kOutputBus,
          {&AudioDriver::RenderCallback, this});
    case OpenStep::kInputCallback:
      return phone_audio::SetUnitInputCallback(
          audioUnit_, kScopeGlobal, kInputBus,
          {&AudioDriver::RecordCallback, this});
  }
  return phone_audio::kParamErr;
}

// Mono, packed, signed 16-bit linear PCM with one frame a packet and two bytes a frame; 8000 Hz
// makes 16000 bytes a second. RecordCallback() sizes its buffer by the same two bytes, so the two
// must change together.
void AudioDriver::fillStreamBasicDescription(
    phone_audio::StreamFormat* format) const {
  *format = {sampleRate_,
             phone_audio::kFormatLinearPCM,
             phone_audio::kFormatFlagIsSignedInteger |
                 phone_audio::kFormatFlagIsPacked,
             2,
             1,
             2,
             1,
             16};
}

OSStatus AudioDriver::startAudioSession() {
  return Checked(phone_audio::SessionSetActive(true),
                 "Couldn't activate audio session. Code: ");
}

OSStatus AudioDriver::stopAudioSession() {
  return Checked(phone_audio::SessionSetActive(false),
                 "Couldn't deactivate audio session. Code: ");
}

OSStatus AudioDriver::startAudioDevice() {
  return Checked(phone_audio::StartUnit(audioUnit_),
                 "Couldn't start unit. Code ");
}

OSStatus AudioDriver::stopAudioDevice() {
  return Checked(phone_audio::StopUnit(audioUnit_),
                 "Couldn't stop unit. Code ");
}

void AudioDriver::disposeUnit(phone_audio::IOUnit* unit) {
  Checked(phone_audio::DisposeUnit(unit), "CloseComponent() failed. Code ");
}

// A failed query counts as no input.
bool AudioDriver::hasInput() {
  uint32 available = 0;
  return phone_audio::SessionGetInputAvailable(&available) == kNoErr &&
         available != 0;
}

// Asks the session for the current route each time instead of remembering setSpeaker(). A failed
// query or a missing route gives false.
bool AudioDriver::speaker() {
  std::optional<std::string> route;
  return phone_audio::SessionGetRouteName(&route) == kNoErr && route &&
         ContainsSpeaker(*route);
}

void AudioDriver::setSpeaker(bool speaker) {
  phone_audio::SessionOverrideRoute(
      speaker ? phone_audio::kAudioSessionOverrideAudioRoute_Speaker
              : phone_audio::kAudioSessionOverrideAudioRoute_None);
}

void AudioDriver::interruption(uint32 state) {
  const bool begin = state == phone_audio::kAudioSessionBeginInterruption;
  PHONE_LOG(kLogInfo, "Session interrupted! --- %s ---",
            begin ? "Begin Interruption" : "End Interruption");
  // started_ stays true here, which is how the end of the interruption knows to resume. The
  // session is then activated before the unit starts.
  if (begin) {
    stopAudioDevice();
  } else if (state == phone_audio::kAudioSessionEndInterruption && started_) {
    startAudioSession();
    startAudioDevice();
  }
}

void AudioDriver::routeChanged(uint32 inID, const DictionaryValue& change) {
  CHECK(inID == phone_audio::kAudioSessionProperty_AudioRouteChange);
  // Stays empty when the session has no route name, and is then logged as "null".
  std::optional<std::string> route;
  if (Failed(phone_audio::SessionGetRouteName(&route),
             "couldn't get new audio route")) {
    return;
  }
  PHONE_LOG(kLogInfo, "Audio route changed to %s",
            route ? route->c_str() : "null");
  int reason = 0;
  change.GetInteger(phone_audio::kRouteChangeReasonKey, &reason);
  // Category changes are only logged; the delegate hears of the other reasons.
  if (reason == phone_audio::kRouteChangeReasonCategoryChange) {
    PHONE_LOG(kLogInfo, "Reason: Category Change");
    return;
  }
  PHONE_LOG(kLogInfo, "Reason: %d", reason);
  // The listener runs on the main thread already.
  if (AudioDriverDelegate* delegate = delegate_)
    delegate->audioDriverRouteChanged(this);
}

// static
void AudioDriver::InterruptionListener(void* /*client*/, uint32 state) {
  if (AudioDriver* driver = LiveDriver())
    driver->interruption(state);
}

// static
void AudioDriver::RouteChangeListener(void* client,
                                      uint32 inID,
                                      const DictionaryValue& change) {
  // The client is the driver that registered itself in initAudioSession(); its destructor removes
  // the same pair.
  static_cast<AudioDriver*>(client)->routeChanged(inID, change);
}

// static
OSStatus AudioDriver::RenderCallback(void* ref,
                                     const phone_audio::TimeStamp& time,
                                     uint32 /*bus*/,
                                     uint32 /*frames*/,
                                     component::AudioBufferList_t* data) {
  AudioDriver* self = static_cast<AudioDriver*>(ref);
  component::AudioBuffer_t& buffer = data->buffers[0];
  // Silence goes in first, so a muted output, a missing delegate or one that fills only part of
  // the buffer does not play stale memory.
  memset(buffer.data, 0, buffer.byte_size);
  AudioDriverDelegate* delegate = self->delegate_;
  if (!self->muteOutput_ && delegate) {
    delegate->audioDriverRenderBuffer(self, buffer.data, buffer.byte_size,
                                      static_cast<int64>(time.sample_time));
  }
  return kNoErr;
}

// static
OSStatus AudioDriver::RecordCallback(void* ref,
                                     const phone_audio::TimeStamp& time,
                                     uint32 /*bus*/,
                                     uint32 frames,
                                     component::AudioBufferList_t* /*data*/) {
  AudioDriver* self = static_cast<AudioDriver*>(ref);
  // The unit supplies the memory.
  component::AudioBufferList_t list = {1, {{frames * 2, nullptr}}};
  const OSStatus status = phone_audio::RenderUnit(
      self->audioUnit_, phone_audio::kInputBus, frames, &list);
  // The delegate gets nothing for this round, and the unit sees the failure.
  if (status != kNoErr) {
    PHONE_LOG(kLogError, "Error: AudioUnitRender() failed. Code %d", status);
    return status;
  }
  AudioDriverDelegate* delegate = self->delegate_;
  // Muting is tested after the samples are fetched, so the input is still drained while muted and
  // only the delivery stops.
  if (!self->muteInput_ && delegate) {
    delegate->audioDriverRecordBuffer(self, list.buffers[0].data,
                                      list.buffers[0].byte_size,
                                      static_cast<int64>(time.sample_time));
  }
  return kNoErr;
}

}  // namespace phone
