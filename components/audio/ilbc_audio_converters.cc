/*
 * Wraps the iLBC codecs as converters from one byte buffer to another, 320 bytes of 16-bit PCM
 * against 38-byte frames. Each call checks its input, replaces output_ with the result and leaves
 * it to be read through data() and size(). The encoders and iLBCAudioDecoder run the ilbc classes,
 * while SysiLBCAudioDecoder goes through FfmpegIlbcDecoder. Codec objects live as long as their
 * converter, so consecutive calls continue one stream.
 */
#include "components/audio/ilbc_audio_converters.h"

#include <cstring>

#include "components/audio/ffmpeg_ilbc_decoder.h"
#include "components/audio/ilbc/ilbc_decoder.h"
#include "components/audio/ilbc/ilbc_encoder.h"

namespace component {

namespace {

constexpr int kPcmBytes = ilbc::kFrameSamples * 2;
constexpr int kFrameBytes = ilbc::kFrameBytes;

// Only whole units pass: with a unit of 320, 640 bytes are accepted, but 0 and 641 are not.
bool Refused(const void* data, int bytes, int unit) {
  return !data || bytes < 1 || bytes % unit != 0;
}

// Encodes whole 320-byte blocks of PCM into 38-byte frames.
void EncodeBlocks(ilbc::Encoder* encoder,
                  const void* data,
                  int blocks,
                  std::vector<uint8>* output) {
  output->resize(static_cast<size_t>(blocks) * kFrameBytes);
  const uint8* in = static_cast<const uint8*>(data);
  for (int b = 0; b < blocks; ++b) {
    int16 pcm[ilbc::kFrameSamples];
    // Copied rather than cast, as the caller's pointer need not be aligned for int16.
    std::memcpy(pcm, in + b * kPcmBytes, kPcmBytes);
    float samples[ilbc::kFrameSamples];
    for (int n = 0; n < ilbc::kFrameSamples; ++n)
      samples[n] = pcm[n];
    encoder->Encode(samples, output->data() + b * kFrameBytes);
  }
}

// Clamps before the cast, because converting an out-of-range float to an integer is undefined.
// Fractions are cut towards zero, so 1.9 gives 1.
int16 ToSample(float value) {
  if (value > 32767.0f)
    return 32767;
  // NaN lands here as well as everything below the range.
  if (!(value >= -32768.0f))
    return -32768;
  return static_cast<int16>(value);
}

}  // namespace

SysiLBCAudioEncoder::SysiLBCAudioEncoder()
    : converter_(std::make_unique<ilbc::Encoder>()) {}

SysiLBCAudioEncoder::~SysiLBCAudioEncoder() = default;

bool SysiLBCAudioEncoder::Convert(const void* data, int bytes) {
  // A refused call returns before output_ is touched, so data() and size() still show the previous
  // result.
  if (!converter_ || Refused(data, bytes, kPcmBytes))
    return false;
  EncodeBlocks(converter_.get(), data, bytes / kPcmBytes, &output_);
  return true;
}

// The pointer holds until the next successful Convert, which may move the buffer.
const void* SysiLBCAudioEncoder::data() const {
  return output_.data();
}

int SysiLBCAudioEncoder::size() const {
  return static_cast<int>(output_.size());
}

SysiLBCAudioDecoder::SysiLBCAudioDecoder()
    : converter_(FfmpegIlbcDecoder::Create()) {}

SysiLBCAudioDecoder::~SysiLBCAudioDecoder() = default;

bool SysiLBCAudioDecoder::Convert(const void* data, int bytes) {
  // Create() may have yielded no decoder; every conversion then fails here.
  if (!converter_ || Refused(data, bytes, kFrameBytes))
    return false;
  const int frames = bytes / kFrameBytes;
  output_.resize(static_cast<size_t>(frames) * kPcmBytes);
  if (converter_->Decode(static_cast<const uint8*>(data), frames,
                         output_.data()) != 0) {
    // The buffer was already resized for this call, so it is emptied to keep size() from reporting
    // samples that were not decoded.
    output_.clear();
    return false;
  }
  return true;
}

const void* SysiLBCAudioDecoder::data() const {
  return output_.data();
}

int SysiLBCAudioDecoder::size() const {
  return static_cast<int>(output_.size());
}

iLBCAudioEncoder::iLBCAudioEncoder()
    : encoder_(std::make_unique<ilbc::Encoder>()) {}

iLBCAudioEncoder::~iLBCAudioEncoder() = default;

bool iLBCAudioEncoder::Encode(const void* data, int bytes) {
  if (Refused(data, bytes, kPcmBytes))
    return false;
  EncodeBlocks(encoder_.get(), data, bytes / kPcmBytes, &output_);
  return true;
}

bool iLBCAudioEncoder::Convert(const void* data, int bytes) {
  return Encode(data, bytes);
}

const void* iLBCAudioEncoder::data() const {
  return output_.data();
}

int iLBCAudioEncoder::size() const {
  return static_cast<int>(output_.size());
}

iLBCAudioDecoder::iLBCAudioDecoder()
    : decoder_(std::make_unique<ilbc::Decoder>()) {}

iLBCAudioDecoder::~iLBCAudioDecoder() = default;

bool iLBCAudioDecoder::Decode(const void* data, int bytes) {
  if (Refused(data, bytes, kFrameBytes))
    return false;
  const int frames = bytes / kFrameBytes;
  output_.resize(static_cast<size_t>(frames) * kPcmBytes);
  const uint8* in = static_cast<const uint8*>(data);
  // Frames must be decoded in stream order, as the one decoder_ serves them all. Once the length
  // check has passed, this call always returns true.
  for (int f = 0; f < frames; ++f) {
    float samples[ilbc::kFrameSamples];
    decoder_->Decode(in + f * kFrameBytes, samples);
    int16 pcm[ilbc::kFrameSamples];
    for (int n = 0; n < ilbc::kFrameSamples; ++n)
      pcm[n] = ToSample(samples[n]);
    std::memcpy(output_.data() + f * kPcmBytes, pcm, kPcmBytes);
  }
  return true;
}

bool iLBCAudioDecoder::Convert(const void* data, int bytes) {
  return Decode(data, bytes);
}

const void* iLBCAudioDecoder::data() const {
  return output_.data();
}

int iLBCAudioDecoder::size() const {
  return static_cast<int>(output_.size());
}

}  // namespace component
