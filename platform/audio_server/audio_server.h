// The audio system's server, the body of tonquayd: it plays the kernel by
// hosting the kernel audio family on the real clock with one driver module
// loaded, and plays the desktop's audio server by serving the driver's
// engines to clients over a Unix SEQPACKET socket (mode 0600, peers of this
// user only). Client counts drive the engines; a client that goes away is
// stopped and forgotten.
#ifndef PLATFORM_AUDIO_SERVER_AUDIO_SERVER_H_
#define PLATFORM_AUDIO_SERVER_AUDIO_SERVER_H_

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio_protocol/audio_protocol.h"
#include "platform/iokit_audio/clock.h"

namespace iokit {
class DriverModule;
class IOAudioEngine;
class IOResources;
}  // namespace iokit

namespace audio_server {

class StreamConnection;

class AudioServer {
 public:
  struct Options {
    std::string socketPath;
    std::string driverPath;
    uint32_t blockFrames = 512;
    // How many blocks before it plays an output block is asked for.
    uint32_t lookaheadBlocks = 4;
  };

  // Loads the driver and listens. Null with `*error` set when the driver
  // does not load, the block size does not suit its engines, or the socket
  // cannot be served (another server answers on it, say).
  static std::unique_ptr<AudioServer> Create(const Options& options,
                                             std::string* error);
  // Stops every client, unloads the driver and removes the socket.
  ~AudioServer();
  AudioServer(const AudioServer&) = delete;
  AudioServer& operator=(const AudioServer&) = delete;

  // Serves on the calling thread until Shutdown().
  void Run();
  // Any thread, and signal handlers: it only writes to a descriptor.
  void Shutdown();

 private:
  AudioServer(const Options& options);

  bool listen(std::string* error);
  void accept();
  // False when the connection is to be dropped.
  bool serve(StreamConnection* connection);
  void drop(int fd);

  // Each answers its request; false when the answer could not be sent.
  bool listDevices(StreamConnection* connection);
  bool getControls(StreamConnection* connection,
                   audio_protocol::MessageReader* request);
  bool setControl(StreamConnection* connection,
                  audio_protocol::MessageReader* request);
  bool openStream(StreamConnection* connection,
                  audio_protocol::MessageReader* request);
  bool startStream(StreamConnection* connection);
  void stopStream(StreamConnection* connection);

  // The engine with this device id, or null.
  iokit::IOAudioEngine* engine(uint32_t id) const;

  const Options options_;
  iokit::RealClock clock_;
  iokit::IOResources* resources_ = nullptr;
  std::unique_ptr<iokit::DriverModule> driver_;
  std::vector<iokit::IOAudioEngine*> engines_;
  int listenFd_ = -1;
  int wakeFd_ = -1;
  std::map<int, std::unique_ptr<StreamConnection>> connections_;
  std::vector<uint8_t> buffer_;
};

}  // namespace audio_server

#endif  // PLATFORM_AUDIO_SERVER_AUDIO_SERVER_H_
