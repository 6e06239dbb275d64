/*
 * Decodes iLBC one frame at a time through libavcodec. Create sets up a codec context, a packet
 * and a frame, which the object then owns and reuses for each frame, so calls to Decode must not
 * overlap. The context carries the decoder's state along, so frames must come in stream order.
 */
#include "components/audio/ffmpeg_ilbc_decoder.h"

#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

namespace component {

namespace {

constexpr int kFrameBytes = 38;
constexpr int kFrameSamples = 160;

}  // namespace

std::unique_ptr<FfmpegIlbcDecoder> FfmpegIlbcDecoder::Create() {
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_ILBC);
  if (!codec)
    return nullptr;
  AVCodecContext* context = avcodec_alloc_context3(codec);
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  if (context && packet && frame) {
    // The frame size tells the decoder its mode: 38 bytes for 20 ms.
    context->block_align = kFrameBytes;
    context->sample_rate = 8000;
    av_channel_layout_default(&context->ch_layout, 1);
    if (avcodec_open2(context, codec, nullptr) == 0 &&
        av_new_packet(packet, kFrameBytes) == 0) {
      return std::unique_ptr<FfmpegIlbcDecoder>(
          new FfmpegIlbcDecoder(context, packet, frame));
    }
  }
  // Reached after a failure at whichever step; the free functions accept pointers that are still
  // null.
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&context);
  return nullptr;
}

FfmpegIlbcDecoder::FfmpegIlbcDecoder(AVCodecContext* context,
                                     AVPacket* packet,
                                     AVFrame* frame)
    : context_(context), packet_(packet), frame_(frame) {}

FfmpegIlbcDecoder::~FfmpegIlbcDecoder() {
  av_frame_free(&frame_);
  av_packet_free(&packet_);
  avcodec_free_context(&context_);
}

int FfmpegIlbcDecoder::Decode(const uint8* input, int frames, uint8* output) {
  for (int f = 0; f < frames; ++f) {
    // Create gave the packet exactly 38 bytes, and the same buffer serves each frame.
    std::memcpy(packet_->data, input + f * kFrameBytes, kFrameBytes);
    int error = avcodec_send_packet(context_, packet_);
    if (error == 0)
      error = avcodec_receive_frame(context_, frame_);
    if (error != 0)
      return error;
    if (frame_->nb_samples != kFrameSamples ||
        frame_->format != AV_SAMPLE_FMT_S16) {
      av_frame_unref(frame_);
      return AVERROR_INVALIDDATA;
    }
    // Frame 2 is read from byte 76 and written to byte 640. After an error, the frames before it
    // are already in output.
    std::memcpy(output + f * kFrameSamples * sizeof(int16), frame_->data[0],
                sizeof(int16) * kFrameSamples);
    av_frame_unref(frame_);
  }
  return 0;
}

}  // namespace component
