// The messages between the audio system's server, tonquayd, and its
// clients: one message per SOCK_SEQPACKET packet, a 32-bit type followed by
// little-endian fields. A client connection lists devices and controls,
// sets controls, and may open one stream, which it then starts and stops.
// While an output stream runs the server asks for each block ahead of time
// (kNeedBlock) and the client answers with it (kBlock); while an input
// stream runs the server sends each recorded block (kBlock).
#ifndef PLATFORM_AUDIO_PROTOCOL_AUDIO_PROTOCOL_H_
#define PLATFORM_AUDIO_PROTOCOL_AUDIO_PROTOCOL_H_

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace audio_protocol {

// The server's socket in the private runtime folder, or "" when there is no
// such folder.
std::string DefaultSocketPath();

constexpr size_t kMaxMessageBytes = 65536;
// No block carries more samples than this.
constexpr uint32_t kMaxBlockSamples = 8192;

enum class MessageType : uint32_t {
  kListDevices = 1,  // -> kDeviceList
  kDeviceList,       // u32 count, then each device
  kOpenStream,       // u32 device id, u32 direction -> kStatus
  kStartStream,      // -> kStatus
  kStopStream,       // -> kStatus
  kNeedBlock,        // server: u64 sample time
  kBlock,            // u64 sample time, u32 count, count floats
  kGetControls,      // u32 device id -> kControlList
  kControlList,      // i32 status, u32 count, then each control
  kSetControl,       // u32 device id, u32 control index, i32 value -> kStatus
  kStatus,           // i32 status, u32 block frames, u32 channels
};

enum Status : int32_t {
  kStatusOk = 0,
  kStatusBadRequest = 1,  // malformed, or not allowed in this state
  kStatusNoDevice = 2,    // no device with that id or direction
  kStatusNoControl = 3,   // no control with that index
  kStatusRefused = 4,     // the driver or the family refused
  kStatusNotRunning = 5,  // the engine could not start
};

enum Direction : uint32_t {
  kDirectionOutput = 0,  // clients play into the device
  kDirectionInput = 1,   // clients record from it
};

// One engine of the driver, as clients see it.
struct DeviceInfo {
  uint32_t id = 0;  // 1 and up, in the driver's activation order
  std::string uid;
  std::string name;        // the engine's description
  std::string deviceName;  // the driver's device
  std::string manufacturer;
  uint32_t directions = 0;  // bit 1 << Direction for each offered
  uint32_t sampleRate = 0;
  uint32_t channels = 0;
};

enum ControlKind : uint32_t {
  kControlLevel = 0,
  kControlToggle = 1,
  kControlOther = 2,
};

struct ControlInfo {
  uint32_t index = 0;  // position in the device's list
  uint32_t kind = kControlOther;
  uint32_t channel = 0;
  uint32_t usage = 0;  // four-character code, 'outp' or 'inpt'
  int32_t minValue = 0;
  int32_t maxValue = 0;
  int32_t value = 0;
  std::string channelName;
};

class MessageWriter {
 public:
  explicit MessageWriter(MessageType type);

  void WriteU32(uint32_t value);
  void WriteI32(int32_t value);
  void WriteU64(uint64_t value);
  void WriteString(const std::string& value);
  void WriteFloats(const float* samples, uint32_t count);
  void WriteDevice(const DeviceInfo& device);
  void WriteControl(const ControlInfo& control);

  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

// Reads a received message. Every read past the end, or of a string or
// block longer than the message or the limits, is false.
class MessageReader {
 public:
  MessageReader(const uint8_t* data, size_t size);

  MessageType type() const { return type_; }
  bool ReadU32(uint32_t* value);
  bool ReadI32(int32_t* value);
  bool ReadU64(uint64_t* value);
  bool ReadString(std::string* value);
  bool ReadFloats(std::vector<float>* samples);
  bool ReadDevice(DeviceInfo* device);
  bool ReadControl(ControlInfo* control);
  // A u32 count and that many entries; false, with the list empty, when
  // the message ends early.
  bool ReadDevices(std::vector<DeviceInfo>* devices);
  bool ReadControls(std::vector<ControlInfo>* controls);
  bool AtEnd() const { return offset_ == size_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t offset_;
  MessageType type_;
};

// Sends one message, without SIGPIPE. With `dontWait` a full socket fails
// at once (errno EAGAIN) instead of waiting.
bool SendMessage(int fd, const MessageWriter& message, bool dontWait = false);
// Receives one message into `buffer`: its size, 0 at the peer's end, -1 on
// an error or a message over kMaxMessageBytes (errno EMSGSIZE).
ssize_t ReceiveMessage(int fd, std::vector<uint8_t>* buffer);
// True when the process at the other end runs as this user.
bool PeerIsSameUser(int fd);

}  // namespace audio_protocol

#endif  // PLATFORM_AUDIO_PROTOCOL_AUDIO_PROTOCOL_H_
