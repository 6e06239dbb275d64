/*
 * Makes the engines of one loaded audio driver available to local clients over a Unix socket.
 * Create loads the driver, sets the block size on its engines and listens; Run then polls the wake
 * descriptor, the listening socket and the connections on one thread, and serve handles one packet
 * at a time. A false result from a handler travels back through serve to Run, which drops the
 * connection. Audio passes between the engine's work loop and the StreamConnection, which
 * startStream attaches to a driver stream and stopStream detaches.
 */
#include "platform/audio_server/audio_server.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/audio_server/stream_connection.h"
#include "platform/iokit_audio/driver_module.h"
#include "platform/iokit_audio/io_audio_control.h"
#include "platform/iokit_audio/io_audio_device.h"
#include "platform/iokit_audio/io_audio_engine.h"
#include "platform/iokit_audio/io_audio_stream.h"
#include "platform/iokit_audio/io_service.h"
#include "platform/iokit_audio/io_work_loop.h"

namespace audio_server {

using audio_protocol::MessageReader;
using audio_protocol::MessageType;
using audio_protocol::MessageWriter;

namespace {

// Checked before a new connection is added, so a 65th client is closed at once.
constexpr size_t kMaxConnections = 64;

bool SocketAddress(const std::string& path, sockaddr_un* address) {
  std::memset(address, 0, sizeof(*address));
  address->sun_family = AF_UNIX;
  // The path must leave room for a terminating NUL, which the memset above supplies because the
  // copy below leaves it out. With the 108 bytes Linux gives sun_path, the longest usable path is
  // 107.
  if (path.empty() || path.size() >= sizeof(address->sun_path))
    return false;
  std::memcpy(address->sun_path, path.c_str(), path.size());
  return true;
}

// True when a server answers on the socket at `address`.
bool Answers(const sockaddr_un& address) {
  int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  // Connecting tells a live server from a leftover file: a socket file that nobody listens on
  // refuses the connection.
  bool answers =
      fd >= 0 && connect(fd, reinterpret_cast<const sockaddr*>(&address),
                         sizeof(address)) == 0;
  if (fd >= 0)
    close(fd);
  return answers;
}

// Answers never wait: a client that lets its answers pile up unread would
// otherwise hold up every other client, and the engine too when the answer
// goes out under the gate. False when the client is to be dropped.
bool Reply(StreamConnection* connection, const MessageWriter& message) {
  return audio_protocol::SendMessage(connection->fd(), message,
                                     /*dontWait=*/true);
}

// Requests without details to return leave the last two fields at 0, so a status message has the
// same layout whatever it answers.
bool SendStatus(StreamConnection* connection,
                int32_t status,
                uint32_t blockFrames = 0,
                uint32_t channels = 0) {
  MessageWriter message(MessageType::kStatus);
  message.WriteI32(status);
  message.WriteU32(blockFrames);
  message.WriteU32(channels);
  return Reply(connection, message);
}

iokit::IOAudioStream* StreamOf(iokit::IOAudioEngine* engine,
                               uint32_t direction) {
  for (iokit::IOAudioStream* stream : engine->getAudioStreams()) {
    if (stream->getDirection() == direction)
      return stream;
  }
  return nullptr;
}

audio_protocol::ControlInfo DescribeControl(iokit::IOAudioControl* control,
                                            uint32_t index) {
  audio_protocol::ControlInfo info;
  // The position in the engine's default control list, which setControl takes back to find the
  // same control.
  info.index = index;
  info.channel = control->getChannelID();
  info.usage = control->getUsage();
  info.value = control->getIntValue();
  info.channelName = control->getChannelName();
  // A control that is neither a level nor a toggle keeps the default kind and range of
  // ControlInfo.
  if (auto* level = iokit::OSDynamicCast<iokit::IOAudioLevelControl>(control)) {
    info.kind = audio_protocol::kControlLevel;
    info.minValue = level->getMinValue();
    info.maxValue = level->getMaxValue();
  } else if (iokit::OSDynamicCast<iokit::IOAudioToggleControl>(control)) {
    info.kind = audio_protocol::kControlToggle;
    info.maxValue = 1;
  }
  return info;
}

}  // namespace

std::unique_ptr<AudioServer> AudioServer::Create(const Options& options,
                                                 std::string* error) {
  // The constructor is private, so make_unique cannot be used. Every early return below destroys
  // this server, and the destructor copes with whatever has been set up by then.
  std::unique_ptr<AudioServer> server(new AudioServer(options));
  if (!server->resources_ || server->wakeFd_ < 0) {
    *error = "out of resources";
    return nullptr;
  }
  server->driver_ =
      iokit::DriverModule::Load(options.driverPath, server->resources_, error);
  if (!server->driver_)
    return nullptr;
  auto* device =
      iokit::OSDynamicCast<iokit::IOAudioDevice>(server->driver_->service());
  if (!device) {
    *error = options.driverPath + " provides no audio device";
    return nullptr;
  }
  // Device ids are positions in this list plus one, so its order must not change while clients
  // hold ids.
  server->engines_ = device->getAudioEngines();
  for (iokit::IOAudioEngine* engine : server->engines_) {
    // Settled before listening, so no client can open a stream on an engine that refused the block
    // size.
    if (engine->setClientBlockFrames(options.blockFrames) !=
        iokit::kIOReturnSuccess) {
      *error = "blocks of " + std::to_string(options.blockFrames) +
               " frames do not suit " + engine->getGlobalUniqueID();
      return nullptr;
    }
  }
  if (!server->listen(error))
    return nullptr;
  return server;
}

// The resources take the clock's address, so clock_ must stay declared before resources_. The wake
// descriptor is non-blocking because Shutdown may write to it from a signal handler.
AudioServer::AudioServer(const Options& options)
    : options_(options),
      resources_(iokit::IOResources::withClock(&clock_)),
      wakeFd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

AudioServer::~AudioServer() {
  // Streams are stopped while the driver is still loaded, since stopping calls into its engines.
  // Each drop erases the first entry, which ends the loop.
  while (!connections_.empty())
    drop(connections_.begin()->first);
  // Still -1 when this server never came to listen, so a failed Create does not remove the socket
  // of another server that answers there.
  if (listenFd_ >= 0) {
    close(listenFd_);
    unlink(options_.socketPath.c_str());
  }
  // The driver was loaded with these resources, so it goes before they are released.
  driver_.reset();
  if (resources_)
    resources_->release();
  if (wakeFd_ >= 0)
    close(wakeFd_);
}

bool AudioServer::listen(std::string* error) {
  sockaddr_un address;
  if (!SocketAddress(options_.socketPath, &address)) {
    *error = "unusable socket path \"" + options_.socketPath + "\"";
    return false;
  }
  struct stat st;
  // lstat looks at the path itself: a symbolic link counts as not a socket, even if it points to
  // one.
  if (lstat(options_.socketPath.c_str(), &st) == 0) {
    if (!S_ISSOCK(st.st_mode)) {
      *error = options_.socketPath + " exists and is not a socket";
      return false;
    }
    if (Answers(address)) {
      *error = "another server answers on " + options_.socketPath;
      return false;
    }
    // Nobody answers, so the file is stale; bind would fail with EADDRINUSE while it exists.
    unlink(options_.socketPath.c_str());
  }
  listenFd_ = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  // The mode is narrowed between bind and listen: until listen is called connections are refused,
  // so nobody gets in under the wider mode bind may have given.
  if (listenFd_ < 0 ||
      bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) !=
          0 ||
      chmod(options_.socketPath.c_str(), 0600) != 0 ||
      ::listen(listenFd_, 16) != 0) {
    *error =
        "cannot listen on " + options_.socketPath + ": " + std::strerror(errno);
    // The message is built first because close can change errno. The reset to -1 keeps the
    // destructor from closing the descriptor again.
    if (listenFd_ >= 0) {
      close(listenFd_);
      listenFd_ = -1;
    }
    return false;
  }
  return true;
}

void AudioServer::Run() {
  std::vector<pollfd> fds;
  for (;;) {
    // Rebuilt on every round because connections come and go. Slots 0 and 1 are fixed, and clients
    // start at 2.
    fds.clear();
    fds.push_back({wakeFd_, POLLIN, 0});
    fds.push_back({listenFd_, POLLIN, 0});
    for (const auto& [fd, connection] : connections_)
      fds.push_back({fd, POLLIN, 0});
    if (poll(fds.data(), fds.size(), -1) < 0) {
      // A signal handler may have called Shutdown; the next poll then finds the wake descriptor
      // readable.
      if (errno == EINTR)
        continue;
      return;
    }
    // The counter is never read back, so a Shutdown that comes before Run still ends it on the
    // first round.
    if (fds[0].revents)
      return;
    // Accepting comes before serving, so a descriptor number freed by a drop below cannot be taken
    // by a new client while this round's events are still being handled.
    if (fds[1].revents & POLLIN)
      accept();
    for (size_t i = 2; i < fds.size(); ++i) {
      // Hang-ups and errors count too: serve then finds the end of the connection and has it
      // dropped.
      if (!fds[i].revents)
        continue;
      auto it = connections_.find(fds[i].fd);
      if (it != connections_.end() && !serve(it->second.get()))
        drop(fds[i].fd);
    }
  }
}

void AudioServer::Shutdown() {
  // An eventfd takes writes of eight bytes.
  uint64_t one = 1;
  ssize_t written = write(wakeFd_, &one, sizeof(one));
  (void)written;  // a full counter already wakes the server
}

void AudioServer::accept() {
  int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0)
    return;
  // A refused client gets no status message, only the end of its connection.
  if (connections_.size() >= kMaxConnections ||
      !audio_protocol::PeerIsSameUser(fd)) {
    close(fd);
    return;
  }
  connections_[fd] = std::make_unique<StreamConnection>(
      fd, options_.blockFrames, options_.lookaheadBlocks);
}

void AudioServer::drop(int fd) {
  auto it = connections_.find(fd);
  if (it == connections_.end())
    return;
  // The stream holds a pointer to the connection, so it must let go before the erase destroys the
  // connection and closes its descriptor.
  stopStream(it->second.get());
  connections_.erase(it);
}

bool AudioServer::serve(StreamConnection* connection) {
  ssize_t size = audio_protocol::ReceiveMessage(connection->fd(), &buffer_);
  // 0 is the end of the connection and -1 an error, which includes an oversized packet.
  if (size <= 0)
    return false;
  MessageReader request(buffer_.data(), buffer_.size());
  switch (request.type()) {
    case MessageType::kListDevices:
      return listDevices(connection);
    case MessageType::kGetControls:
      return getControls(connection, &request);
    case MessageType::kSetControl:
      return setControl(connection, &request);
    case MessageType::kOpenStream:
      return openStream(connection, &request);
    case MessageType::kStartStream:
      return startStream(connection);
    case MessageType::kStopStream:
      // Also answers ok when nothing was started, since stopStream then does nothing.
      stopStream(connection);
      return SendStatus(connection, audio_protocol::kStatusOk);
    // Blocks get no answer. A malformed one is ignored and the connection stays; addBlock sorts
    // out those that were not asked for.
    case MessageType::kBlock: {
      uint64_t sampleTime;
      std::vector<float> samples;
      if (request.ReadU64(&sampleTime) && request.ReadFloats(&samples))
        connection->addBlock(sampleTime, std::move(samples));
      return true;
    }
    default:
      return SendStatus(connection, audio_protocol::kStatusBadRequest);
  }
}

// Ids start at 1: with two engines, 1 and 2 give engines_[0] and engines_[1], while 0 and 3 give
// null.
iokit::IOAudioEngine* AudioServer::engine(uint32_t id) const {
  return id >= 1 && id <= engines_.size() ? engines_[id - 1] : nullptr;
}

bool AudioServer::listDevices(StreamConnection* connection) {
  auto* device = iokit::OSDynamicCast<iokit::IOAudioDevice>(driver_->service());
  MessageWriter message(MessageType::kDeviceList);
  message.WriteU32(static_cast<uint32_t>(engines_.size()));
  for (uint32_t i = 0; i < engines_.size(); ++i) {
    iokit::IOAudioEngine* engine = engines_[i];
    audio_protocol::DeviceInfo info;
    info.id = i + 1;
    info.uid = engine->getGlobalUniqueID();
    info.name = engine->getDescription();
    info.deviceName = device->getDeviceName();
    info.manufacturer = device->getManufacturerName();
    info.sampleRate = engine->getSampleRate().whole;
    for (iokit::IOAudioStream* stream : engine->getAudioStreams()) {
      // One bit for each direction: streams with directions 0 and 1 give 1 | 2 = 3.
      info.directions |= 1u << stream->getDirection();
      info.channels = stream->getFormat().numChannels;
    }
    message.WriteDevice(info);
  }
  return Reply(connection, message);
}

bool AudioServer::getControls(StreamConnection* connection,
                              MessageReader* request) {
  uint32_t id;
  // An unreadable id and an unknown one are both answered as no device, with a count of 0 so that
  // the layout stays the same.
  iokit::IOAudioEngine* found = request->ReadU32(&id) ? engine(id) : nullptr;
  MessageWriter message(MessageType::kControlList);
  if (!found) {
    message.WriteI32(audio_protocol::kStatusNoDevice);
    message.WriteU32(0);
  } else {
    const std::vector<iokit::IOAudioControl*>& controls =
        found->getDefaultAudioControls();
    message.WriteI32(audio_protocol::kStatusOk);
    message.WriteU32(static_cast<uint32_t>(controls.size()));
    for (uint32_t i = 0; i < controls.size(); ++i)
      message.WriteControl(DescribeControl(controls[i], i));
  }
  return Reply(connection, message);
}

bool AudioServer::setControl(StreamConnection* connection,
                             MessageReader* request) {
  uint32_t id, index;
  int32_t value;
  if (!request->ReadU32(&id) || !request->ReadU32(&index) ||
      !request->ReadI32(&value)) {
    return SendStatus(connection, audio_protocol::kStatusBadRequest);
  }
  iokit::IOAudioEngine* found = engine(id);
  if (!found) {
    return SendStatus(connection, audio_protocol::kStatusNoDevice);
  }
  const std::vector<iokit::IOAudioControl*>& controls =
      found->getDefaultAudioControls();
  if (index >= controls.size()) {
    return SendStatus(connection, audio_protocol::kStatusNoControl);
  }
  // The value is not checked here; the control's own result decides between ok and refused.
  return SendStatus(connection,
                    controls[index]->setValue(value) == iokit::kIOReturnSuccess
                        ? audio_protocol::kStatusOk
                        : audio_protocol::kStatusRefused);
}

bool AudioServer::openStream(StreamConnection* connection,
                             MessageReader* request) {
  uint32_t id, direction;
  // Nothing sets the stream back to null, so a connection opens at most one in its lifetime.
  if (connection->stream() || !request->ReadU32(&id) ||
      !request->ReadU32(&direction)) {
    return SendStatus(connection, audio_protocol::kStatusBadRequest);
  }
  iokit::IOAudioEngine* found = engine(id);
  iokit::IOAudioStream* stream = found ? StreamOf(found, direction) : nullptr;
  if (!stream) {
    return SendStatus(connection, audio_protocol::kStatusNoDevice);
  }
  connection->open(found, stream);
  // The client needs both numbers to size its blocks: 512 frames of 2 channels make 1024 samples,
  // and addBlock ignores any other size.
  return SendStatus(connection, audio_protocol::kStatusOk, options_.blockFrames,
                    stream->getFormat().numChannels);
}

bool AudioServer::startStream(StreamConnection* connection) {
  iokit::IOAudioStream* stream = connection->stream();
  if (!stream || connection->started()) {
    return SendStatus(connection, audio_protocol::kStatusBadRequest);
  }
  // The answer goes out under the gate, so that it comes before any block
  // of the stream.
  bool answered = false;
  connection->engine()->getWorkLoop()->runAction([&] {
    bool started = stream->startClient(connection) == iokit::kIOReturnSuccess;
    // Recorded before the answer is sent: if sending fails, the connection is dropped, and
    // stopStream must see a started stream to detach it.
    connection->setStarted(started);
    answered =
        SendStatus(connection, started ? audio_protocol::kStatusOk
                                       : audio_protocol::kStatusNotRunning);
  });
  return answered;
}

void AudioServer::stopStream(StreamConnection* connection) {
  // drop calls this for every connection, including those that never opened a stream and have a
  // null one.
  if (!connection->started())
    return;
  // The client is detached before its state is cleared; in the other order a render in between
  // could set asked_ again and leave an old range behind.
  connection->stream()->stopClient(connection);
  connection->setStarted(false);
}

}  // namespace audio_server
