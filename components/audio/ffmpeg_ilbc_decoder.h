// FfmpegIlbcDecoder: iLBC 20 ms frames to 16-bit PCM at 8 kHz over
// libavcodec's native iLBC decoder, for SysiLBCAudioDecoder.
#ifndef COMPONENTS_AUDIO_FFMPEG_ILBC_DECODER_H_
#define COMPONENTS_AUDIO_FFMPEG_ILBC_DECODER_H_

#include <memory>

#include "base/basictypes.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace component {

class FfmpegIlbcDecoder {
 public:
  // Null when libavcodec has no iLBC decoder or refuses to open it.
  static std::unique_ptr<FfmpegIlbcDecoder> Create();
  ~FfmpegIlbcDecoder();
  FfmpegIlbcDecoder(const FfmpegIlbcDecoder&) = delete;
  FfmpegIlbcDecoder& operator=(const FfmpegIlbcDecoder&) = delete;

  // Decodes `frames` frames of 38 bytes into frames x 160 native 16-bit
  // samples; 0, or libavcodec's negative error code.
  int Decode(const uint8* input, int frames, uint8* output);

 private:
  FfmpegIlbcDecoder(AVCodecContext* context, AVPacket* packet, AVFrame* frame);

  AVCodecContext* context_;
  AVPacket* packet_;
  AVFrame* frame_;
};

}  // namespace component

#endif  // COMPONENTS_AUDIO_FFMPEG_ILBC_DECODER_H_
