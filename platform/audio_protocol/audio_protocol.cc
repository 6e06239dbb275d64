/*
 * Turns protocol messages into bytes and back, and moves them over a socket one packet at a time.
 * A writer starts with the type and appends fields; SendMessage passes its bytes on in a single
 * send. ReceiveMessage fills a buffer that a MessageReader then walks with one offset, taking the
 * type first, so fields must be read in the order they were written. The reader does not copy the
 * buffer, which must stay alive and unchanged while it is in use.
 */
#include "platform/audio_protocol/audio_protocol.h"

#include <sys/socket.h>
#include <unistd.h>

#include <bit>
#include <cerrno>

#include "platform/runtime_dir/runtime_dir.h"

namespace audio_protocol {

namespace {

constexpr char kSocketName[] = "tonquayd.socket";
constexpr uint32_t kMaxStringBytes = 4096;

// Reads a count and then that many entries through the given member function. The list grows only
// as entries are really read, so a huge count in a short message fails at the first missing entry
// instead of reserving space for it.
template <typename Entry>
bool ReadEntries(MessageReader* reader,
                 bool (MessageReader::*read)(Entry*),
                 std::vector<Entry>* entries) {
  entries->clear();
  uint32_t count;
  if (!reader->ReadU32(&count))
    return false;
  for (uint32_t i = 0; i < count; ++i) {
    Entry entry;
    if (!(reader->*read)(&entry)) {
      entries->clear();
      return false;
    }
    entries->push_back(entry);
  }
  return true;
}

}  // namespace

std::string DefaultSocketPath() {
  std::string dir = runtime_dir::Get();
  return dir.empty() ? std::string() : dir + "/" + kSocketName;
}

MessageWriter::MessageWriter(MessageType type) {
  WriteU32(static_cast<uint32_t>(type));
}

// Lowest byte first on any host: 0x01020304 is stored as 04 03 02 01.
void MessageWriter::WriteU32(uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8)
    bytes_.push_back(static_cast<uint8_t>(value >> shift));
}

void MessageWriter::WriteI32(int32_t value) {
  WriteU32(static_cast<uint32_t>(value));
}

void MessageWriter::WriteU64(uint64_t value) {
  WriteU32(static_cast<uint32_t>(value));
  WriteU32(static_cast<uint32_t>(value >> 32));
}

void MessageWriter::WriteString(const std::string& value) {
  WriteU32(static_cast<uint32_t>(value.size()));
  bytes_.insert(bytes_.end(), value.begin(), value.end());
}

void MessageWriter::WriteFloats(const float* samples, uint32_t count) {
  WriteU32(count);
  for (uint32_t i = 0; i < count; ++i)
    WriteU32(std::bit_cast<uint32_t>(samples[i]));
}

void MessageWriter::WriteDevice(const DeviceInfo& device) {
  WriteU32(device.id);
  WriteString(device.uid);
  WriteString(device.name);
  WriteString(device.deviceName);
  WriteString(device.manufacturer);
  WriteU32(device.directions);
  WriteU32(device.sampleRate);
  WriteU32(device.channels);
}

void MessageWriter::WriteControl(const ControlInfo& control) {
  WriteU32(control.index);
  WriteU32(control.kind);
  WriteU32(control.channel);
  WriteU32(control.usage);
  WriteI32(control.minValue);
  WriteI32(control.maxValue);
  WriteI32(control.value);
  WriteString(control.channelName);
}

MessageReader::MessageReader(const uint8_t* data, size_t size)
    : data_(data), size_(size), offset_(0), type_(MessageType{0}) {
  uint32_t type = 0;
  // A message too short for a type keeps 0, which no MessageType uses.
  if (ReadU32(&type))
    type_ = static_cast<MessageType>(type);
}

bool MessageReader::ReadU32(uint32_t* value) {
  // offset_ never passes size_, so the unsigned subtraction can't wrap.
  if (size_ - offset_ < 4)
    return false;
  *value = 0;
  for (int i = 0; i < 4; ++i)
    *value |= static_cast<uint32_t>(data_[offset_ + i]) << (8 * i);
  offset_ += 4;
  return true;
}

bool MessageReader::ReadI32(int32_t* value) {
  uint32_t bits;
  if (!ReadU32(&bits))
    return false;
  *value = static_cast<int32_t>(bits);
  return true;
}

bool MessageReader::ReadU64(uint64_t* value) {
  uint32_t low, high;
  // Checking for all 8 bytes first keeps a short message from using up the low half alone.
  if (size_ - offset_ < 8 || !ReadU32(&low) || !ReadU32(&high))
    return false;
  *value = static_cast<uint64_t>(high) << 32 | low;
  return true;
}

bool MessageReader::ReadString(std::string* value) {
  uint32_t length;
  size_t start = offset_;
  // The length is checked against both the limit and what is left; on failure the offset returns
  // to before the length.
  if (!ReadU32(&length) || length > kMaxStringBytes ||
      length > size_ - offset_) {
    offset_ = start;
    return false;
  }
  value->assign(reinterpret_cast<const char*>(data_ + offset_), length);
  offset_ += length;
  return true;
}

bool MessageReader::ReadFloats(std::vector<float>* samples) {
  uint32_t count;
  size_t start = offset_;
  // Dividing the bytes left by 4 gives the whole samples available: with 10 bytes left, a count of
  // 2 passes and 3 fails.
  if (!ReadU32(&count) || count > kMaxBlockSamples ||
      count > (size_ - offset_) / 4) {
    offset_ = start;
    return false;
  }
  samples->resize(count);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t bits;
    ReadU32(&bits);
    (*samples)[i] = std::bit_cast<float>(bits);
  }
  return true;
}

// Fields come in WriteDevice's order, and a change to one needs the same in the other. A failure
// partway leaves the earlier fields set and the offset moved.
bool MessageReader::ReadDevice(DeviceInfo* device) {
  return ReadU32(&device->id) && ReadString(&device->uid) &&
         ReadString(&device->name) && ReadString(&device->deviceName) &&
         ReadString(&device->manufacturer) && ReadU32(&device->directions) &&
         ReadU32(&device->sampleRate) && ReadU32(&device->channels);
}

bool MessageReader::ReadControl(ControlInfo* control) {
  return ReadU32(&control->index) && ReadU32(&control->kind) &&
         ReadU32(&control->channel) && ReadU32(&control->usage) &&
         ReadI32(&control->minValue) && ReadI32(&control->maxValue) &&
         ReadI32(&control->value) && ReadString(&control->channelName);
}

bool MessageReader::ReadDevices(std::vector<DeviceInfo>* devices) {
  return ReadEntries(this, &MessageReader::ReadDevice, devices);
}

bool MessageReader::ReadControls(std::vector<ControlInfo>* controls) {
  return ReadEntries(this, &MessageReader::ReadControl, controls);
}

bool SendMessage(int fd, const MessageWriter& message, bool dontWait) {
  const std::vector<uint8_t>& bytes = message.bytes();
  int flags = MSG_NOSIGNAL | (dontWait ? MSG_DONTWAIT : 0);
  ssize_t sent;
  do {
    sent = send(fd, bytes.data(), bytes.size(), flags);
  } while (sent < 0 && errno == EINTR);
  return sent == static_cast<ssize_t>(bytes.size());
}

ssize_t ReceiveMessage(int fd, std::vector<uint8_t>* buffer) {
  buffer->resize(kMaxMessageBytes);
  ssize_t received;
  do {
    // MSG_TRUNC makes recv return the packet's real length even when it was cut to fit: a
    // 70000-byte packet gives 70000, which is over 65536 and becomes EMSGSIZE.
    received = recv(fd, buffer->data(), buffer->size(), MSG_TRUNC);
  } while (received < 0 && errno == EINTR);
  if (received > static_cast<ssize_t>(kMaxMessageBytes)) {
    errno = EMSGSIZE;
    return -1;
  }
  if (received >= 0)
    buffer->resize(received);
  return received;
}

bool PeerIsSameUser(int fd) {
  struct ucred peer;
  socklen_t length = sizeof(peer);
  // The kernel supplies the peer's credentials; a failed lookup counts as another user.
  return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 &&
         peer.uid == geteuid();
}

}  // namespace audio_protocol
