// The iLBC stages of the audio components' chains, 20 ms frames of 38 bytes
// for 160 samples (320 bytes) of 8 kHz 16-bit mono PCM. Sys* are the
// platform converters (libavcodec's decoder, our encoder, since the
// platform has none); iLBC* the reference-codec pair, both on our codec.
// Wrong input sizes are refused without a log line. One thread at a time.
#ifndef COMPONENTS_AUDIO_ILBC_AUDIO_CONVERTERS_H_
#define COMPONENTS_AUDIO_ILBC_AUDIO_CONVERTERS_H_

#include <memory>
#include <vector>

#include "base/basictypes.h"
#include "components/audio/audio_converter.h"
#include "components/audio/audio_encoder.h"

namespace ilbc {
class Decoder;
class Encoder;
}  // namespace ilbc

namespace component {

class FfmpegIlbcDecoder;

class SysiLBCAudioEncoder : public AudioConverter {
 public:
  SysiLBCAudioEncoder();
  ~SysiLBCAudioEncoder() override;

  // A multiple of 320 bytes; a refusal keeps the last output.
  bool Convert(const void* data, int bytes) override;
  const void* data() const override;
  int size() const override;

 private:
  std::unique_ptr<ilbc::Encoder> converter_;
  std::vector<uint8> output_;
};

class SysiLBCAudioDecoder : public AudioConverter {
 public:
  // When libavcodec has no iLBC decoder, every Convert fails.
  SysiLBCAudioDecoder();
  ~SysiLBCAudioDecoder() override;

  // A multiple of 38 bytes; after a decoder error the output is empty.
  bool Convert(const void* data, int bytes) override;
  const void* data() const override;
  int size() const override;

 private:
  std::unique_ptr<FfmpegIlbcDecoder> converter_;
  std::vector<uint8> output_;
};

class iLBCAudioEncoder : public AudioEncoder, public AudioConverter {
 public:
  iLBCAudioEncoder();
  ~iLBCAudioEncoder() override;

  // A multiple of 320 bytes.
  bool Encode(const void* data, int bytes) override;
  bool Convert(const void* data, int bytes) override;
  const void* data() const override;
  int size() const override;

 private:
  std::unique_ptr<ilbc::Encoder> encoder_;
  std::vector<uint8> output_;
};

class iLBCAudioDecoder : public AudioDecoder, public AudioConverter {
 public:
  iLBCAudioDecoder();
  ~iLBCAudioDecoder() override;

  // A multiple of 38 bytes; samples beyond 16 bits are clamped.
  bool Decode(const void* data, int bytes) override;
  bool Convert(const void* data, int bytes) override;
  const void* data() const override;
  int size() const override;

 private:
  std::unique_ptr<ilbc::Decoder> decoder_;
  std::vector<uint8> output_;
};

}  // namespace component

#endif  // COMPONENTS_AUDIO_ILBC_AUDIO_CONVERTERS_H_
