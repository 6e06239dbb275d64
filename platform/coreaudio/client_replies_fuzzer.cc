// Feeds arbitrary replies to the audio system's client library: a stand-in
// server answers the library's requests with the messages of the input (a
// 16-bit little-endian length, then that many bytes), in turn, and ends the
// connection when none is left, while the library lists the devices, reads
// and sets their controls and opens, starts and closes a unit on the first.
// Every reply must be refused or read without reading past it, and every
// call must return.
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio_protocol/audio_protocol.h"
#include "platform/coreaudio/audio_hardware.h"
#include "platform/coreaudio/audio_unit.h"
#include "platform/coreaudio/device_unit.h"
#include "platform/runtime_dir/runtime_dir.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

// The replies of the input being run, taken one per request.
class Replies {
 public:
  void Set(std::deque<std::vector<uint8_t>> replies) {
    std::lock_guard<std::mutex> hold(lock_);
    replies_ = std::move(replies);
  }
  bool Next(std::vector<uint8_t>* reply) {
    std::lock_guard<std::mutex> hold(lock_);
    if (replies_.empty())
      return false;
    *reply = std::move(replies_.front());
    replies_.pop_front();
    return true;
  }

 private:
  std::mutex lock_;
  std::deque<std::vector<uint8_t>> replies_;
};

Replies& CurrentReplies() {
  static auto* replies = new Replies;
  return *replies;
}

// Answers each request with the next reply; when the library sends nothing
// more for a moment it may be waiting for a reply of another type, so the
// next one follows.
void Serve(int fd) {
  std::vector<uint8_t> request;
  std::vector<uint8_t> reply;
  bool more = audio_protocol::ReceiveMessage(fd, &request) > 0;
  while (more && CurrentReplies().Next(&reply)) {
    if (send(fd, reply.data(), reply.size(), MSG_NOSIGNAL) < 0)
      break;
    pollfd ready = {fd, POLLIN, 0};
    if (poll(&ready, 1, 20) > 0)
      more = audio_protocol::ReceiveMessage(fd, &request) > 0;
  }
  close(fd);
}

// Listens where the library looks for its server, in a private folder of
// its own, and serves every connection on a thread of its own.
bool StartServer() {
  static const bool started = [] {
    const char* dir = fuzz::RunFolder();
    if (!dir)
      return false;
    setenv(runtime_dir::kOverrideVariable, dir, 1);
    const std::string path = audio_protocol::DefaultSocketPath();
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof(address.sun_path))
      return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int listener = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (listener < 0 ||
        bind(listener, reinterpret_cast<sockaddr*>(&address),
             sizeof(address)) != 0 ||
        listen(listener, 16) != 0)
      return false;
    std::thread([listener] {
      for (;;) {
        const int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0)
          std::thread(Serve, fd).detach();
      }
    }).detach();
    return true;
  }();
  return started;
}

coreaudio::OSStatus Silence(void*,
                            coreaudio::AudioUnitRenderActionFlags*,
                            const coreaudio::AudioTimeStamp*,
                            uint32_t,
                            uint32_t,
                            coreaudio::AudioBufferList* data) {
  if (data && data->numberBuffers > 0)
    std::memset(data->buffers[0].data, 0, data->buffers[0].dataByteSize);
  return coreaudio::kNoErr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!StartServer())
    abort();
  std::deque<std::vector<uint8_t>> replies;
  for (fuzz::Message& message :
       fuzz::SplitMessages(data, size, /*with_channel=*/false))
    replies.push_back(std::move(message.bytes));
  CurrentReplies().Set(std::move(replies));

  std::vector<coreaudio::AudioDeviceInfo> devices;
  if (coreaudio::GetAudioDevices(&devices) != coreaudio::kNoErr ||
      devices.empty())
    return 0;
  for (size_t i = 0; i < std::min<size_t>(devices.size(), 4); ++i) {
    std::vector<coreaudio::AudioControlInfo> controls;
    coreaudio::GetDeviceControls(devices[i].id, &controls);
    coreaudio::SetDeviceControl(devices[i].id, 0, 1);
  }
  coreaudio::AudioUnit unit = nullptr;
  if (coreaudio::OpenDeviceUnit(devices[0].uid, size > 0 && (data[0] & 1),
                                Silence, nullptr, &unit) == coreaudio::kNoErr) {
    coreaudio::StartAudioUnit(unit);
    coreaudio::StopAudioUnit(unit);
    coreaudio::DisposeAudioUnit(unit);
  }
  return 0;
}
