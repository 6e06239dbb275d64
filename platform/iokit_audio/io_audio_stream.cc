/*
 * Holds what a stream offers and who is using it, and turns client starts and stops into calls on
 * the engine. Both run as one action under the engine's gate, so the client list and the engine's
 * own account of clients change together. Formats have to be added before one can be set.
 */
#include "platform/iokit_audio/io_audio_stream.h"

#include <algorithm>

#include "platform/iokit_audio/io_audio_engine.h"
#include "platform/iokit_audio/io_work_loop.h"

namespace iokit {

// Both callbacks do nothing by default, so a client overrides just the one its direction needs.
void IOAudioStreamClient::renderOutput(UInt64, float*, UInt32) {}

void IOAudioStreamClient::receiveInput(UInt64, const float*, UInt32) {}

IOKIT_DEFINE_CLASS(IOAudioStream)

bool IOAudioStream::initWithAudioEngine(IOAudioEngine* engine,
                                        IOAudioStreamDirection direction,
                                        UInt32 startChannelID) {
  // The enum has a fixed underlying type and can hold other values, so the direction is checked; a
  // refusal leaves the stream unchanged.
  if (!engine || (direction != kIOAudioStreamDirectionOutput &&
                  direction != kIOAudioStreamDirectionInput))
    return false;
  engine_ = engine;
  direction_ = direction;
  startChannelID_ = startChannelID;
  return true;
}

void IOAudioStream::setSampleBuffer(void* buffer, UInt32 size) {
  // Keeps the pointer only; the buffer stays the caller's and the size is in bytes.
  sampleBuffer_ = buffer;
  sampleBufferSize_ = size;
}

void IOAudioStream::addAvailableFormat(const IOAudioStreamFormat* format,
                                       const IOAudioSampleRate* minRate,
                                       const IOAudioSampleRate* maxRate) {
  // An entry with a null part is dropped without a word, and setFormat will then not find it.
  if (format && minRate && maxRate)
    availableFormats_.push_back({*format, *minRate, *maxRate});
}

IOReturn IOAudioStream::setFormat(const IOAudioStreamFormat* format) {
  if (!format ||
      std::none_of(availableFormats_.begin(), availableFormats_.end(),
                   [&](const AvailableFormat& available) {
                     // Compares every field of the format but not the rates; on no match the
                     // current format stays.
                     return available.format == *format;
                   }))
    return kIOReturnBadArgument;
  format_ = *format;
  return kIOReturnSuccess;
}

UInt32 IOAudioStream::getNumClients() const {
  return static_cast<UInt32>(clients_.size());
}

IOReturn IOAudioStream::startClient(IOAudioStreamClient* client) {
  IOWorkLoop* loop = engine_ ? engine_->getWorkLoop() : nullptr;
  if (!client)
    return kIOReturnBadArgument;
  if (!loop)
    return kIOReturnNotReady;
  return loop->runAction([&] {
    if (std::find(clients_.begin(), clients_.end(), client) != clients_.end())
      return kIOReturnBadArgument;
    // Comes after the duplicate check because each success here is paired with one clientDidStop
    // in stopClient.
    IOReturn result = engine_->clientWillStart();
    if (result == kIOReturnSuccess)
      clients_.push_back(client);
    return result;
  });
}

IOReturn IOAudioStream::stopClient(IOAudioStreamClient* client) {
  IOWorkLoop* loop = engine_ ? engine_->getWorkLoop() : nullptr;
  if (!loop)
    return kIOReturnNotReady;
  return loop->runAction([&] {
    // A null client is never on the list, so it ends as a bad argument here.
    auto it = std::find(clients_.begin(), clients_.end(), client);
    if (it == clients_.end())
      return kIOReturnBadArgument;
    // Taking the gate waits out a callback in progress on another thread, so the client is idle
    // when it leaves the list.
    clients_.erase(it);
    engine_->clientDidStop();
    return kIOReturnSuccess;
  });
}

}  // namespace iokit
