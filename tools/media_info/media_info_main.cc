// lumora-media-info: opens a movie or a picture file with libavformat,
// decodes every packet and prints one line per stream: its kind, codec, the
// pictures or samples decoded and the seconds they span. Exits 1 when the
// file cannot be opened or a stream decodes nothing.
//
// usage: lumora-media-info FILE

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
}

#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

// One per stream, at the same index as in format->streams. A null decoder means the stream's
// packets are passed over. The two times count in the stream's own time_base and stay
// AV_NOPTS_VALUE until a packet with a timestamp comes.
struct Stream {
  AVCodecContext* decoder = nullptr;
  int64_t decoded = 0;  // pictures, or samples
  int64_t first_pts = AV_NOPTS_VALUE;
  int64_t last_end = AV_NOPTS_VALUE;
};

// Takes frames until the decoder has none ready, which also makes room for the next packet. One
// packet can yield no frame or several. An audio frame of 1024 samples adds 1024, counted per
// channel, while a picture adds 1.
void Drain(Stream* stream, AVFrame* frame) {
  while (avcodec_receive_frame(stream->decoder, frame) == 0) {
    stream->decoded += stream->decoder->codec_type == AVMEDIA_TYPE_AUDIO
                           ? frame->nb_samples
                           : 1;
    av_frame_unref(frame);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: lumora-media-info FILE\n");
    return 2;
  }
  av_log_set_level(AV_LOG_ERROR);
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, argv[1], nullptr, nullptr) < 0 ||
      avformat_find_stream_info(format, nullptr) < 0) {
    std::fprintf(stderr, "lumora-media-info: cannot read %s\n", argv[1]);
    return 1;
  }
  std::vector<Stream> streams(format->nb_streams);
  for (unsigned i = 0; i < format->nb_streams; ++i) {
    const AVCodecParameters* parameters = format->streams[i]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
    if (!codec)
      continue;
    streams[i].decoder = avcodec_alloc_context3(codec);
    // Freeing also sets the pointer to null, so a decoder that fails to open is treated from here
    // on like a codec that has none.
    if (avcodec_parameters_to_context(streams[i].decoder, parameters) < 0 ||
        avcodec_open2(streams[i].decoder, codec, nullptr) < 0)
      avcodec_free_context(&streams[i].decoder);
  }

  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  while (av_read_frame(format, packet) >= 0) {
    Stream& stream = streams[packet->stream_index];
    if (stream.decoder) {
      if (packet->pts != AV_NOPTS_VALUE) {
        // Packets come in decoding order, which need not be the order of showing, so the least
        // start and the greatest end are kept. Timestamps 0, 3, 1, 2 with duration 1 give 0 and 4.
        if (stream.first_pts == AV_NOPTS_VALUE ||
            packet->pts < stream.first_pts)
          stream.first_pts = packet->pts;
        if (stream.last_end == AV_NOPTS_VALUE ||
            packet->pts + packet->duration > stream.last_end)
          stream.last_end = packet->pts + packet->duration;
      }
      if (avcodec_send_packet(stream.decoder, packet) == 0)
        Drain(&stream, frame);
    }
    av_packet_unref(packet);
  }

  int status = 0;
  std::printf("%s: %s\n", argv[1], format->iformat->name);
  for (unsigned i = 0; i < format->nb_streams; ++i) {
    Stream& stream = streams[i];
    const AVCodecParameters* parameters = format->streams[i]->codecpar;
    const bool audio = parameters->codec_type == AVMEDIA_TYPE_AUDIO;
    if (stream.decoder) {
      // A null packet tells the decoder that the input has ended, so it hands out the frames it
      // still holds back, for example for reordering. Without this the last pictures would be
      // missing from the count.
      avcodec_send_packet(stream.decoder, nullptr);
      Drain(&stream, frame);
    }
    // Both times are set from the same packet, so testing one is enough. With a time_base of
    // 1/90000, a span of 450000 prints as 5.00 s.
    const double seconds = stream.first_pts == AV_NOPTS_VALUE
                               ? 0
                               : (stream.last_end - stream.first_pts) *
                                     av_q2d(format->streams[i]->time_base);
    const char* kind = av_get_media_type_string(parameters->codec_type);
    std::printf("stream %u: %s %s, %lld %s decoded, %.2f s", i,
                kind ? kind : "unknown", avcodec_get_name(parameters->codec_id),
                static_cast<long long>(stream.decoded),
                audio ? "samples" : "pictures", seconds);
    if (audio)
      std::printf(", %d Hz\n", parameters->sample_rate);
    else
      std::printf(", %dx%d\n", parameters->width, parameters->height);
    // This also covers a stream without a decoder. The loop goes on, so the remaining streams are
    // still printed.
    if (stream.decoded == 0)
      status = 1;
    avcodec_free_context(&stream.decoder);
  }
  av_frame_free(&frame);
  av_packet_free(&packet);
  avformat_close_input(&format);
  return status;
}
