/*
 * Wraps the platform's iLBC converters so that callers can pass blocks of any length. Both classes
 * go through Code(), which cuts the input to whole units, converts them and puts the result in the
 * object's buffer_. The pointer they return is to that buffer, so it holds only until the next
 * call or the object's end.
 */
#include "LumoraiPhone/Sources/audio/ilbc_audio_coders.h"

#include <climits>

#include "LumoraiPhone/Sources/base/Log.h"
#include "components/audio/ilbc_audio_converters.h"

namespace phone {

namespace {

// One coded frame stands for one PCM block: 38 bytes against 160 samples of 2 bytes.
constexpr size_t kFrameBytes = 38;
constexpr size_t kBlockBytes = 320;

// Codes the whole units of `bytes` into `buffer`; null when the converter
// fails, the buffer then empty.
const std::vector<uint8>* Code(component::AudioConverter* converter,
                               const void* bytes,
                               size_t length,
                               size_t unit,
                               std::vector<uint8>* buffer) {
  // With a unit of 320, 480 bytes give 320; the other 160 are dropped, not kept for the next call.
  const size_t whole = length / unit * unit;
  buffer->clear();
  // Less than one unit is no failure: the result is empty but not null.
  if (whole == 0)
    return buffer;
  // Convert() takes an int, so a longer block is refused here instead of overflowing the cast.
  if (whole > INT_MAX || !converter->Convert(bytes, static_cast<int>(whole))) {
    PHONE_LOG(kLogError, "Couldn't convert data");
    return nullptr;
  }
  const uint8* out = static_cast<const uint8*>(converter->data());
  buffer->assign(out, out + converter->size());
  return buffer;
}

}  // namespace

iLBCAudioDecoder::iLBCAudioDecoder() {
  setupConverter();
}

iLBCAudioDecoder::~iLBCAudioDecoder() {
  disposeConverter();
}

const std::vector<uint8>* iLBCAudioDecoder::decodeBytes(const void* bytes,
                                                        size_t length) {
  return Code(audioConverter_.get(), bytes, length, kFrameBytes, &buffer_);
}

const std::vector<uint8>* iLBCAudioDecoder::decodeData(
    const std::vector<uint8>& data) {
  return decodeBytes(data.data(), data.size());
}

void iLBCAudioDecoder::setupConverter() {
  audioConverter_ = std::make_unique<component::SysiLBCAudioDecoder>();
}

void iLBCAudioDecoder::disposeConverter() {
  audioConverter_.reset();
}

iLBCAudioEncoder::iLBCAudioEncoder() {
  setupConverter();
}

iLBCAudioEncoder::~iLBCAudioEncoder() {
  disposeConverter();
}

const std::vector<uint8>* iLBCAudioEncoder::encodeBytes(const void* bytes,
                                                        size_t length) {
  return Code(audioConverter_.get(), bytes, length, kBlockBytes, &buffer_);
}

const std::vector<uint8>* iLBCAudioEncoder::encodeData(
    const std::vector<uint8>& data) {
  return encodeBytes(data.data(), data.size());
}

void iLBCAudioEncoder::setupConverter() {
  audioConverter_ = std::make_unique<component::SysiLBCAudioEncoder>();
}

void iLBCAudioEncoder::disposeConverter() {
  audioConverter_.reset();
}

}  // namespace phone
