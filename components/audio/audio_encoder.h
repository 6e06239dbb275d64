// AudioEncoder and AudioDecoder: the narrower coding interfaces of the
// reference-codec converters, for callers that only code whole frames.
#ifndef COMPONENTS_AUDIO_AUDIO_ENCODER_H_
#define COMPONENTS_AUDIO_AUDIO_ENCODER_H_

namespace component {

// Never deleted through this interface.
class AudioEncoder {
 public:
  virtual bool Encode(const void* data, int bytes) = 0;
  virtual const void* data() const = 0;
  virtual int size() const = 0;

 protected:
  ~AudioEncoder() = default;
};

class AudioDecoder {
 public:
  virtual ~AudioDecoder() = default;
  virtual bool Decode(const void* data, int bytes) = 0;
  virtual const void* data() const = 0;
  virtual int size() const = 0;
};

}  // namespace component

#endif  // COMPONENTS_AUDIO_AUDIO_ENCODER_H_
