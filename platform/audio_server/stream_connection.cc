/*
 * Carries blocks of samples between one client's socket and one driver stream. For output,
 * renderOutput asks for a block ahead of time, addBlock stores it when it arrives, and a later
 * renderOutput plays it; for input, receiveInput sends each block straight on. The lock guards the
 * stored blocks and the asked range, which both the server's thread and the work loop use.
 */
#include "platform/audio_server/stream_connection.h"

#include <unistd.h>

#include <algorithm>

#include "platform/audio_protocol/audio_protocol.h"

namespace audio_server {

using audio_protocol::MessageType;
using audio_protocol::MessageWriter;

StreamConnection::StreamConnection(int fd,
                                   uint32_t blockFrames,
                                   uint32_t lookaheadBlocks)
    : fd_(fd), blockFrames_(blockFrames), lookaheadBlocks_(lookaheadBlocks) {}

StreamConnection::~StreamConnection() {
  close(fd_);
}

void StreamConnection::open(iokit::IOAudioEngine* engine,
                            iokit::IOAudioStream* stream) {
  engine_ = engine;
  stream_ = stream;
  channels_ = stream->getFormat().numChannels;
}

void StreamConnection::setStarted(bool started) {
  started_ = started;
  // Starting needs no reset: the previous stop cleared the state, and the first render sets the
  // range.
  if (started)
    return;
  std::lock_guard<std::mutex> hold(lock_);
  blocks_.clear();
  asked_ = false;
}

void StreamConnection::addBlock(uint64_t sampleTime,
                                std::vector<float> samples) {
  std::lock_guard<std::mutex> hold(lock_);
  // With 512-frame blocks and a first request at 2048, a block at 2560 is kept once asked for,
  // while one at 2600 is off the grid and ignored.
  if (!asked_ || sampleTime < firstAsked_ || sampleTime > lastAsked_ ||
      (sampleTime - firstAsked_) % blockFrames_ != 0 ||
      samples.size() != blockFrames_ * channels_)
    return;
  blocks_[sampleTime] = std::move(samples);
}

void StreamConnection::renderOutput(uint64_t sampleTime,
                                    float* frames,
                                    uint32_t frameCount) {
  // With 512 frames and a lookahead of 4, rendering at 0 asks for 2048. The 64-bit factor keeps
  // the product from wrapping.
  uint64_t ahead = sampleTime + uint64_t{lookaheadBlocks_} * blockFrames_;
  std::vector<float> block;
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (!asked_) {
      // The client gets the lookahead for its very first block too; the
      // blocks before it are silence.
      asked_ = true;
      firstAsked_ = ahead;
    }
    // Set before the request goes out, so a quick answer already falls within the range.
    lastAsked_ = ahead;
    auto it = blocks_.find(sampleTime);
    if (it != blocks_.end())
      block = std::move(it->second);
    // Drops the block just taken and any older ones, whose time has passed.
    blocks_.erase(blocks_.begin(), blocks_.upper_bound(sampleTime));
  }
  askFor(ahead);
  // A missing block is empty and fails this check, which leaves the caller's frames untouched.
  if (block.size() == frameCount * channels_)
    std::copy(block.begin(), block.end(), frames);
}

void StreamConnection::receiveInput(uint64_t sampleTime,
                                    const float* frames,
                                    uint32_t frameCount) {
  MessageWriter message(MessageType::kBlock);
  message.WriteU64(sampleTime);
  message.WriteFloats(frames, static_cast<uint32_t>(frameCount * channels_));
  audio_protocol::SendMessage(fd_, message, /*dontWait=*/true);
}

void StreamConnection::askFor(uint64_t sampleTime) {
  MessageWriter message(MessageType::kNeedBlock);
  message.WriteU64(sampleTime);
  audio_protocol::SendMessage(fd_, message, /*dontWait=*/true);
}

}  // namespace audio_server
