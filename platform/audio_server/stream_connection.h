// One client connection of the audio server and, once it has opened one,
// its stream. As a client of the family it is called on the engine's work
// loop: for an output stream it asks the client for each block a few
// blocks ahead (kNeedBlock) and plays what arrived in time (a late block is
// silence); for an input stream it sends each recorded block. Sends from the
// work loop never wait: a client that does not read loses blocks.
#ifndef PLATFORM_AUDIO_SERVER_STREAM_CONNECTION_H_
#define PLATFORM_AUDIO_SERVER_STREAM_CONNECTION_H_

#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include "platform/iokit_audio/io_audio_stream.h"

namespace iokit {
class IOAudioEngine;
}

namespace audio_server {

class StreamConnection : public iokit::IOAudioStreamClient {
 public:
  // Owns `fd`. Blocks are `blockFrames` frames; output blocks are asked
  // for `lookaheadBlocks` blocks before they play.
  StreamConnection(int fd, uint32_t blockFrames, uint32_t lookaheadBlocks);
  ~StreamConnection() override;
  StreamConnection(const StreamConnection&) = delete;
  StreamConnection& operator=(const StreamConnection&) = delete;

  int fd() const { return fd_; }

  // The server's thread.
  void open(iokit::IOAudioEngine* engine, iokit::IOAudioStream* stream);
  iokit::IOAudioEngine* engine() const { return engine_; }
  iokit::IOAudioStream* stream() const { return stream_; }
  bool started() const { return started_; }
  void setStarted(bool started);
  // An output block the client sent; kept when it was asked for.
  void addBlock(uint64_t sampleTime, std::vector<float> samples);

  // The engine's work loop.
  void renderOutput(uint64_t sampleTime,
                    float* frames,
                    uint32_t frameCount) override;
  void receiveInput(uint64_t sampleTime,
                    const float* frames,
                    uint32_t frameCount) override;

 private:
  void askFor(uint64_t sampleTime);

  const int fd_;
  const uint32_t blockFrames_;
  const uint32_t lookaheadBlocks_;
  iokit::IOAudioEngine* engine_ = nullptr;
  iokit::IOAudioStream* stream_ = nullptr;
  size_t channels_ = 0;
  bool started_ = false;

  std::mutex lock_;
  // Guarded by lock_: the blocks asked for and not yet played, and the
  // range that may still arrive.
  std::map<uint64_t, std::vector<float>> blocks_;
  bool asked_ = false;
  uint64_t firstAsked_ = 0;
  uint64_t lastAsked_ = 0;
};

}  // namespace audio_server

#endif  // PLATFORM_AUDIO_SERVER_STREAM_CONNECTION_H_
