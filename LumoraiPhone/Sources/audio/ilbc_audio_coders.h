// iLBCAudioDecoder and iLBCAudioEncoder: iLBC coding of whole data blocks on
// the phone, over the same platform converters as the audio component's
// (SysiLBCAudioDecoder, SysiLBCAudioEncoder). A block is cut to whole
// frames: 38 bytes of iLBC, or 320 bytes of 8 kHz 16-bit mono PCM. One
// thread at a time.
#ifndef LUMORAIPHONE_SOURCES_AUDIO_ILBC_AUDIO_CODERS_H_
#define LUMORAIPHONE_SOURCES_AUDIO_ILBC_AUDIO_CODERS_H_

#include <memory>
#include <vector>

#include "base/basictypes.h"

namespace component {
class AudioConverter;
}

namespace phone {

class iLBCAudioDecoder {
 public:
  iLBCAudioDecoder();
  ~iLBCAudioDecoder();

  // The PCM of the length / 38 whole frames at `bytes`; null, logged, when
  // the converter fails.
  const std::vector<uint8>* decodeBytes(const void* bytes, size_t length);
  const std::vector<uint8>* decodeData(const std::vector<uint8>& data);
  const void* data() const { return buffer_.data(); }
  size_t sizeBytes() const { return buffer_.size(); }

 private:
  void setupConverter();
  void disposeConverter();

  std::unique_ptr<component::AudioConverter> audioConverter_;
  std::vector<uint8> buffer_;
};

class iLBCAudioEncoder {
 public:
  iLBCAudioEncoder();
  ~iLBCAudioEncoder();

  // The frames of the length / 320 whole 20 ms blocks at `bytes`; null,
  // logged, when the converter fails.
  const std::vector<uint8>* encodeBytes(const void* bytes, size_t length);
  const std::vector<uint8>* encodeData(const std::vector<uint8>& data);
  const void* data() const { return buffer_.data(); }
  size_t sizeBytes() const { return buffer_.size(); }

 private:
  void setupConverter();
  void disposeConverter();

  std::unique_ptr<component::AudioConverter> audioConverter_;
  std::vector<uint8> buffer_;
};

}  // namespace phone

#endif  // LUMORAIPHONE_SOURCES_AUDIO_ILBC_AUDIO_CODERS_H_
