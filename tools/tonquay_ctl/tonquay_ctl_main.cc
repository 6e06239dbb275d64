// tonquay-ctl: an application of the audio system. It lists the devices,
// plays a WAV file or a tone in bursts that mark the clock's seconds into
// one, records one into a WAV file (SIGINT or SIGTERM ends a recording
// early, its file complete), with the clock time of each block beside it
// when asked, and reads and sets a device's controls.
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/time.h"
#include "components/audio/sound_marks.h"
#include "components/audio/wav_file.h"
#include "platform/coreaudio/audio_hardware.h"
#include "platform/coreaudio/audio_unit.h"
#include "platform/coreaudio/device_unit.h"
#include "tools/tonquay_ctl/wav_file.h"

namespace {

using coreaudio::AudioUnit;
using coreaudio::kNoErr;
using coreaudio::OSStatus;

// The server asks for blocks a few ahead of playing them; this many silent
// blocks after the sound mean it has all been played.
constexpr int kTailBlocks = 16;
// The level of the played tone, of full scale.
constexpr double kToneAmplitude = 0.25;

int Usage() {
  std::fprintf(stderr,
               "usage: tonquay-ctl list\n"
               "       tonquay-ctl play UID FILE.wav\n"
               "       tonquay-ctl tone UID HZ SECONDS\n"
               "       tonquay-ctl record UID FILE.wav SECONDS [TIMES]\n"
               "       tonquay-ctl get UID\n"
               "       tonquay-ctl set UID INDEX VALUE\n");
  return 2;
}

int Fail(const std::string& what, OSStatus status) {
  std::fprintf(stderr, "tonquay-ctl: %s (code %d)\n", what.c_str(),
               static_cast<int>(status));
  return 1;
}

bool ParseInt(const char* text, long min, long max, long* value) {
  char* end = nullptr;
  *value = std::strtol(text, &end, 10);
  return *text != '\0' && *end == '\0' && *value >= min && *value <= max;
}

// What a callback shares with the main thread, which waits on it.
struct Progress {
  std::mutex lock;
  std::condition_variable changed;
  bool done = false;
};

// Set by SIGINT and SIGTERM while recording: the recording ends early and
// its file is complete.
volatile std::sig_atomic_t stop_requested = 0;

void RequestStop(int) {
  stop_requested = 1;
}

// Waits until the callback says it is done or a stop is requested, calling
// `drain` (when given) about every 100 ms without the lock held. False when
// the unit stopped running first (the server went away) or `drain` failed.
bool WaitUntilDone(Progress* progress,
                   AudioUnit unit,
                   const std::function<bool()>& drain) {
  for (;;) {
    bool done;
    {
      std::unique_lock<std::mutex> hold(progress->lock);
      progress->changed.wait_for(hold, std::chrono::milliseconds(100),
                                 [progress] { return progress->done; });
      done = progress->done;
    }
    if (drain && !drain())
      return false;
    if (done || stop_requested)
      return true;
    bool running = false;
    coreaudio::GetIsRunning(unit, &running);
    if (!running) {
      std::lock_guard<std::mutex> hold(progress->lock);
      return progress->done;
    }
  }
}

// Starts `unit`, waits until its callback is done and closes it.
int Run(AudioUnit unit,
        Progress* progress,
        const char* startedLine,
        const std::function<bool()>& drain) {
  OSStatus status = coreaudio::StartAudioUnit(unit);
  if (status != kNoErr) {
    coreaudio::DisposeAudioUnit(unit);
    return Fail("cannot start the device", status);
  }
  if (startedLine) {
    std::printf("%s\n", startedLine);
    std::fflush(stdout);
  }
  bool done = WaitUntilDone(progress, unit, drain);
  coreaudio::DisposeAudioUnit(unit);
  if (!done) {
    std::fprintf(stderr, "tonquay-ctl: the audio system went away\n");
    return 1;
  }
  return 0;
}

// A file's samples, or, with marks, that many frames of them, each block
// made from the clock time at which it is handed over.
struct Playback : Progress {
  std::vector<int16_t> samples;
  size_t frames = 0;
  std::optional<component::SoundMarkSource> marks;
  size_t position = 0;
  int silentBlocks = 0;
};

OSStatus RenderPlayback(void* context,
                        coreaudio::AudioUnitRenderActionFlags*,
                        const coreaudio::AudioTimeStamp*,
                        uint32_t,
                        uint32_t frameCount,
                        coreaudio::AudioBufferList* data) {
  auto* playback = static_cast<Playback*>(context);
  auto* out = static_cast<int16_t*>(data->buffers[0].data);
  std::lock_guard<std::mutex> hold(playback->lock);
  size_t count =
      std::min<size_t>(frameCount, playback->frames - playback->position);
  if (playback->marks) {
    playback->marks->Fill(out, count, tonquay_ctl::kWavSampleRate,
                          base::TimeTicks::Now().microseconds());
  } else {
    std::copy_n(playback->samples.begin() + playback->position, count, out);
  }
  playback->position += count;
  if (count == 0 && ++playback->silentBlocks >= kTailBlocks) {
    playback->done = true;
    playback->changed.notify_all();
  }
  return kNoErr;
}

struct Recording : Progress {
  AudioUnit unit = nullptr;
  // Recorded but not yet in the file, with the times of its blocks; the
  // main thread writes them out.
  std::vector<int16_t> pending;
  std::vector<component::SoundBlockTime> pendingTimes;
  size_t taken = 0;
  size_t wanted = 0;
};

OSStatus RecordInput(void* context,
                     coreaudio::AudioUnitRenderActionFlags* flags,
                     const coreaudio::AudioTimeStamp* timeStamp,
                     uint32_t bus,
                     uint32_t frameCount,
                     coreaudio::AudioBufferList*) {
  auto* recording = static_cast<Recording*>(context);
  coreaudio::AudioBufferList list = {1, {{1, 0, nullptr}}};
  OSStatus status = coreaudio::RenderAudioUnit(
      recording->unit, flags, timeStamp, bus, frameCount, &list);
  if (status != kNoErr)
    return status;
  // The block's last frame was recorded just now.
  const int64_t firstMicroseconds =
      base::TimeTicks::Now().microseconds() -
      static_cast<int64_t>(frameCount) * 1000000 / tonquay_ctl::kWavSampleRate;
  const auto* in = static_cast<const int16_t*>(list.buffers[0].data);
  std::lock_guard<std::mutex> hold(recording->lock);
  size_t count =
      std::min<size_t>(frameCount, recording->wanted - recording->taken);
  if (count > 0)
    recording->pendingTimes.push_back({recording->taken, firstMicroseconds});
  recording->pending.insert(recording->pending.end(), in, in + count);
  recording->taken += count;
  if (recording->taken == recording->wanted) {
    recording->done = true;
    recording->changed.notify_all();
  }
  return kNoErr;
}

int List() {
  std::vector<coreaudio::AudioDeviceInfo> devices;
  OSStatus status = coreaudio::GetAudioDevices(&devices);
  if (status != kNoErr)
    return Fail("cannot list the devices", status);
  if (devices.empty())
    std::fprintf(stderr, "tonquay-ctl: no devices (is tonquayd running?)\n");
  for (const coreaudio::AudioDeviceInfo& device : devices) {
    std::printf("%s\t%s\t%s, %s\t%u Hz, %u channel(s)\n", device.uid.c_str(),
                device.name.c_str(), device.deviceName.c_str(),
                device.manufacturer.c_str(), device.sampleRate,
                device.channels);
  }
  return 0;
}

int PlayInto(const std::string& uid, Playback* playback) {
  AudioUnit unit = nullptr;
  OSStatus status =
      coreaudio::OpenDeviceUnit(uid, true, RenderPlayback, playback, &unit);
  if (status != kNoErr)
    return Fail("cannot open " + uid + " to play", status);
  return Run(unit, playback, nullptr, nullptr);
}

int Play(const std::string& uid, const std::string& path) {
  Playback playback;
  std::string error;
  if (!tonquay_ctl::ReadWavFile(path, &playback.samples, &error)) {
    std::fprintf(stderr, "tonquay-ctl: %s\n", error.c_str());
    return 1;
  }
  playback.frames = playback.samples.size();
  return PlayInto(uid, &playback);
}

int Tone(const std::string& uid, long hz, long seconds) {
  Playback playback;
  playback.frames = static_cast<size_t>(seconds) * tonquay_ctl::kWavSampleRate;
  playback.marks.emplace(static_cast<double>(hz), kToneAmplitude);
  return PlayInto(uid, &playback);
}

int Record(const std::string& uid,
           const std::string& path,
           long seconds,
           const std::string& timesPath) {
  Recording recording;
  recording.wanted = static_cast<size_t>(seconds) * tonquay_ctl::kWavSampleRate;
  // Written as it records, the header complete after every block: a killed
  // recorder leaves a file that plays as far as it got.
  component::WavWriter file;
  if (!file.Open(path, tonquay_ctl::kWavSampleRate, 1)) {
    std::fprintf(stderr, "tonquay-ctl: cannot write %s\n", path.c_str());
    return 1;
  }
  component::SoundBlockTimesWriter times;
  if (!timesPath.empty() && !times.Open(timesPath)) {
    std::fprintf(stderr, "tonquay-ctl: cannot write %s\n", timesPath.c_str());
    return 1;
  }
  OSStatus status = coreaudio::OpenDeviceUnit(uid, false, RecordInput,
                                              &recording, &recording.unit);
  if (status != kNoErr)
    return Fail("cannot open " + uid + " to record", status);
  bool written = true;
  auto drain = [&recording, &file, &times, &written] {
    std::vector<int16_t> block;
    std::vector<component::SoundBlockTime> blockTimes;
    {
      std::lock_guard<std::mutex> hold(recording.lock);
      block.swap(recording.pending);
      blockTimes.swap(recording.pendingTimes);
    }
    written = written && file.Append(block.data(), block.size());
    for (const component::SoundBlockTime& time : blockTimes)
      written = written && (!times.is_open() || times.Append(time));
    return written;
  };
  struct sigaction stop = {};
  stop.sa_handler = RequestStop;
  sigaction(SIGINT, &stop, nullptr);
  sigaction(SIGTERM, &stop, nullptr);
  std::string started = "recording " + uid;
  int result = Run(recording.unit, &recording, started.c_str(), drain);
  // What came in after the last pass, up to the unit's end.
  drain();
  file.Close();
  times.Close();
  if (!written) {
    std::fprintf(stderr, "tonquay-ctl: cannot write %s%s%s\n", path.c_str(),
                 timesPath.empty() ? "" : " or ", timesPath.c_str());
    return 1;
  }
  if (result == 0 && stop_requested) {
    std::fprintf(stderr, "tonquay-ctl: stopped; %s holds what was recorded\n",
                 path.c_str());
  }
  return result;
}

int Get(const std::string& uid) {
  coreaudio::AudioDeviceID device = 0;
  OSStatus status = coreaudio::GetDeviceForUID(uid, &device);
  std::vector<coreaudio::AudioControlInfo> controls;
  if (status == kNoErr)
    status = device ? coreaudio::GetDeviceControls(device, &controls)
                    : coreaudio::kErrBadDevice;
  if (status != kNoErr)
    return Fail("cannot read the controls of " + uid, status);
  for (const coreaudio::AudioControlInfo& control : controls) {
    const char* usage =
        control.usage == coreaudio::FourCharCode("outp") ? "output" : "input";
    const char* kind = control.kind == audio_protocol::kControlLevel ? "volume"
                       : control.kind == audio_protocol::kControlToggle
                           ? "mute"
                           : "control";
    std::printf("%u\t%s %s\t%s\t%d\t(%d..%d)\n", control.index, usage, kind,
                control.channelName.c_str(), control.value, control.minValue,
                control.maxValue);
  }
  return 0;
}

int Set(const std::string& uid, long index, long value) {
  coreaudio::AudioDeviceID device = 0;
  OSStatus status = coreaudio::GetDeviceForUID(uid, &device);
  if (status == kNoErr)
    status = device ? coreaudio::SetDeviceControl(device,
                                                  static_cast<uint32_t>(index),
                                                  static_cast<int32_t>(value))
                    : coreaudio::kErrBadDevice;
  if (status == coreaudio::kErrIllegalOperation)
    return Fail("the device refused the value", status);
  if (status != kNoErr)
    return Fail("cannot set control " + std::to_string(index) + " of " + uid,
                status);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  long first, second;
  if (args.size() == 1 && args[0] == "list")
    return List();
  if (args.size() == 3 && args[0] == "play")
    return Play(args[1], args[2]);
  if (args.size() == 4 && args[0] == "tone" &&
      ParseInt(args[2].c_str(), 20, 20000, &first) &&
      ParseInt(args[3].c_str(), 1, 3600, &second))
    return Tone(args[1], first, second);
  if ((args.size() == 4 || args.size() == 5) && args[0] == "record" &&
      ParseInt(args[3].c_str(), 1, 3600, &first))
    return Record(args[1], args[2], first, args.size() == 5 ? args[4] : "");
  if (args.size() == 2 && args[0] == "get")
    return Get(args[1]);
  if (args.size() == 4 && args[0] == "set" &&
      ParseInt(args[2].c_str(), 0, 1 << 16, &first) &&
      ParseInt(args[3].c_str(), INT32_MIN, INT32_MAX, &second))
    return Set(args[1], first, second);
  return Usage();
}
