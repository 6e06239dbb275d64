/*
 * Encodes pictures and mono sound with FFmpeg and writes them into one container file. Open sets
 * up the picture encoder, the sound encoder, the file and its header in that order; the writing
 * calls may follow only then, and Finish comes last. Pictures are scaled to 4:2:0 and sent one by
 * one, while sound passes through a FIFO that regroups blocks into frames of the encoder's size.
 * Both paths end in Encode, which moves packets into the container. A null audio_.codec marks a
 * movie without sound, and finished_ decides whether the destructor keeps the file.
 */
#include "components/recorder/movie_writer.h"

#include <unistd.h>

#include <algorithm>

#include "base/four_char_code.h"
#include "base/logging.h"
#include "components/video/VideoFrameData.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace component {

namespace {

constexpr int kVideoBitRate = 500000;
constexpr AVRational kPictureTimeBase = {1, 25};
constexpr int kGroupOfPictures = 12;
constexpr int kMaxQuantizerDifference = 3;
constexpr int kAudioBitRate = 64000;
// Mixed sound the FIFO holds before encoder frames take it: 4 s.
constexpr int kFifoSamples = 192000;
constexpr int64 kDefaultPicturePeriod = 40000;
constexpr int64 kDefaultSoundPeriod = 10000;

// A time base in whole milliseconds, as microseconds; `fallback` when that
// is 0.
int64 Period(AVRational time_base, int64 fallback) {
  // Whole milliseconds by integer division: 1/25 gives 40 and so 40000 us, while 1/48000 gives 0
  // and takes the fallback. A denominator of 0 takes it too.
  const int64 ms =
      time_base.den > 0 ? 1000LL * time_base.num / time_base.den : 0;
  return ms > 0 ? ms * 1000 : fallback;
}

// The layout of our picture formats; 24-bit pictures carry red first.
AVPixelFormat SourceFormat(uint32 code) {
  if (code == base::FourCharCode("PRGB") || code == base::FourCharCode("XRGB"))
    return AV_PIX_FMT_ARGB;
  if (code == base::FourCharCode("RGBX"))
    return AV_PIX_FMT_RGBA;
  if (code == 24)
    return AV_PIX_FMT_RGB24;
  return AV_PIX_FMT_NONE;
}

// The sample formats we can turn 16-bit samples into; with one channel the
// planar forms lay out like the packed ones.
bool Convertible(AVSampleFormat format) {
  switch (av_get_packed_sample_fmt(format)) {
    case AV_SAMPLE_FMT_S16:
    case AV_SAMPLE_FMT_S32:
    case AV_SAMPLE_FMT_FLT:
    case AV_SAMPLE_FMT_DBL:
      return true;
    default:
      return false;
  }
}

// The encoder's first format we can convert into; none when it has none.
AVSampleFormat PickSampleFormat(const AVCodec* codec) {
  // An encoder without a list does not say what it takes, so 16-bit samples, which need no
  // conversion, are tried.
  if (!codec->sample_fmts)
    return AV_SAMPLE_FMT_S16;
  for (const AVSampleFormat* f = codec->sample_fmts; *f != AV_SAMPLE_FMT_NONE;
       ++f) {
    if (Convertible(*f))
      return *f;
  }
  return AV_SAMPLE_FMT_NONE;
}

template <typename T>
void Scale(const int16* in, int count, double scale, T* out) {
  for (int i = 0; i < count; ++i)
    out[i] = static_cast<T>(in[i] * scale);
}

void ConvertSamples(const int16* in,
                    int count,
                    AVSampleFormat format,
                    uint8* out) {
  switch (av_get_packed_sample_fmt(format)) {
    case AV_SAMPLE_FMT_S16:
      std::copy(in, in + count, reinterpret_cast<int16*>(out));
      break;
    case AV_SAMPLE_FMT_S32:
      Scale(in, count, 65536.0, reinterpret_cast<int32*>(out));
      break;
    case AV_SAMPLE_FMT_FLT:
      Scale(in, count, 1.0 / 32768, reinterpret_cast<float*>(out));
      break;
    case AV_SAMPLE_FMT_DBL:
      Scale(in, count, 1.0 / 32768, reinterpret_cast<double*>(out));
      break;
    default:
      break;
  }
}

}  // namespace

std::unique_ptr<MovieWriter> MovieWriter::Open(const std::string& path,
                                               int width,
                                               int height) {
  LOG(INFO) << "Initializing...";
  // 4:2:0 pictures have whole chroma samples only at even sizes.
  width &= ~1;
  height &= ~1;
  // A side of 1 has become 0 by now and is refused here.
  if (width <= 0 || height <= 0) {
    LOG(ERROR) << "Invalid output format parameters";
    return nullptr;
  }
  const AVOutputFormat* format =
      av_guess_format(nullptr, path.c_str(), nullptr);
  if (!format)
    format = av_guess_format(av_default_format, nullptr, nullptr);
  if (!format) {
    LOG(ERROR) << "Could not find suitable output format";
    return nullptr;
  }
  // From here on each early return runs the destructor, which frees whatever has been set up so
  // far; the members start out null for that reason.
  std::unique_ptr<MovieWriter> movie(new MovieWriter);
  movie->path_ = path;
  if (avformat_alloc_output_context2(&movie->format_, format, nullptr,
                                     path.c_str()) < 0 ||
      !(movie->packet_ = av_packet_alloc())) {
    LOG(ERROR) << "Could not allocate format context. Memory error???";
    return nullptr;
  }
  // Comes before the file is opened, so a missing or unwilling picture encoder leaves nothing on
  // disk. The picture stream also becomes stream 0 this way.
  if (!movie->OpenVideo(width, height))
    return nullptr;
  if (!movie->OpenAudio())
    LOG(WARNING) << "Recording without sound";
  av_dump_format(movie->format_, 0, path.c_str(), 1);
  // Formats with this flag do their own input and output and need no file opened for them.
  if (!(format->flags & AVFMT_NOFILE)) {
    if (avio_open(&movie->format_->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) {
      LOG(ERROR) << "Could not open '" << path << "'";
      return nullptr;
    }
    // Set only after the open succeeded: the destructor closes and removes the file on this flag,
    // so a path that could not be opened is not touched.
    movie->file_open_ = true;
  }
  // Both streams must exist by now. The muxer may change their time bases here, which is why
  // Encode rescales every packet.
  if (avformat_write_header(movie->format_, nullptr) < 0) {
    LOG(ERROR) << "Invalid output format parameters";
    return nullptr;
  }
  return movie;
}

MovieWriter::~MovieWriter() {
  avcodec_free_context(&video_.codec);
  avcodec_free_context(&audio_.codec);
  av_frame_free(&picture_);
  av_frame_free(&sound_);
  if (fifo_)
    av_audio_fifo_free(fifo_);
  sws_freeContext(scaler_);
  av_packet_free(&packet_);
  if (format_) {
    // The file is reached through format_, so it is closed before the context is freed, and
    // removed only after that.
    if (file_open_)
      avio_closep(&format_->pb);
    avformat_free_context(format_);
  }
  if (file_open_ && !finished_)
    unlink(path_.c_str());
}

bool MovieWriter::OpenVideo(int width, int height) {
  const AVOutputFormat* format = format_->oformat;
  const AVCodec* codec = format->video_codec == AV_CODEC_ID_NONE
                             ? nullptr
                             : avcodec_find_encoder(format->video_codec);
  if (!codec) {
    LOG(ERROR) << "Codec not found";
    return false;
  }
  AVCodecContext* c = video_.codec = avcodec_alloc_context3(codec);
  if (!c) {
    LOG(ERROR) << "Could not alloc stream";
    return false;
  }
  c->bit_rate = kVideoBitRate;
  c->width = width;
  c->height = height;
  c->time_base = kPictureTimeBase;
  c->framerate = av_inv_q(kPictureTimeBase);
  c->gop_size = kGroupOfPictures;
  c->pix_fmt = AV_PIX_FMT_YUV420P;
  if (codec->id == AV_CODEC_ID_MPEG1VIDEO)
    c->mb_decision = FF_MB_DECISION_RD;
  // Such containers keep the codec headers in the stream description instead of in the packets.
  // The encoder must know this before it is opened.
  if (format->flags & AVFMT_GLOBALHEADER)
    c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  // Gives 0/1, which FFmpeg takes as an unknown pixel shape.
  c->sample_aspect_ratio = av_d2q(0, 255);
  c->max_qdiff = kMaxQuantizerDifference;
  c->strict_std_compliance = FF_COMPLIANCE_NORMAL;
  // Options only some encoders have; the others keep their own.
  if (c->priv_data) {
    av_opt_set(c->priv_data, "rc_eq", "tex^qComp", 0);
    av_opt_set(c->priv_data, "motion_est", "epzs", 0);
  }
  if (avcodec_open2(c, codec, nullptr) < 0) {
    LOG(ERROR) << "could not open codec";
    return false;
  }
  picture_ = av_frame_alloc();
  if (!picture_) {
    LOG(ERROR) << "Could not allocate picture";
    return false;
  }
  picture_->format = c->pix_fmt;
  picture_->width = width;
  picture_->height = height;
  if (av_frame_get_buffer(picture_, 0) < 0) {
    LOG(ERROR) << "Could not allocate picture";
    return false;
  }
  const ptrdiff_t linesizes[4] = {picture_->linesize[0], picture_->linesize[1],
                                  picture_->linesize[2], 0};
  // The movie shows black until a first picture has been converted; the fresh buffer would
  // otherwise be encoded with undefined content.
  av_image_fill_black(picture_->data, linesizes, c->pix_fmt, AVCOL_RANGE_MPEG,
                      width, height);
  video_.stream = avformat_new_stream(format_, nullptr);
  if (!video_.stream) {
    LOG(ERROR) << "Could not alloc stream";
    return false;
  }
  video_.stream->time_base = c->time_base;
  // Copied after the encoder is open, because opening fills in parameters such as the codec
  // headers.
  if (avcodec_parameters_from_context(video_.stream->codecpar, c) < 0) {
    LOG(ERROR) << "Invalid output format parameters";
    return false;
  }
  picture_period_ = Period(c->time_base, kDefaultPicturePeriod);
  return true;
}

bool MovieWriter::OpenAudio() {
  const AVOutputFormat* format = format_->oformat;
  if (format->audio_codec == AV_CODEC_ID_NONE)
    return false;
  const AVCodec* codec = avcodec_find_encoder(format->audio_codec);
  if (!codec) {
    LOG(ERROR) << "Codec not found";
    return false;
  }
  AVCodecContext* c = audio_.codec = avcodec_alloc_context3(codec);
  if (!c) {
    LOG(ERROR) << "Could not alloc stream";
    return false;
  }
  c->sample_fmt = PickSampleFormat(codec);
  c->bit_rate = kAudioBitRate;
  c->sample_rate = kSampleRate;
  // With this time base a time stamp is simply a count of samples.
  c->time_base = {1, kSampleRate};
  av_channel_layout_default(&c->ch_layout, 1);
  if (format->flags & AVFMT_GLOBALHEADER)
    c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (c->sample_fmt == AV_SAMPLE_FMT_NONE ||
      avcodec_open2(c, codec, nullptr) < 0) {
    LOG(ERROR) << "Could not open codec";
    // Also sets the pointer to null, by which WriteSound and Finish know that there is no sound.
    avcodec_free_context(&audio_.codec);
    return false;
  }
  fifo_ = av_audio_fifo_alloc(AV_SAMPLE_FMT_S16, 1, kFifoSamples);
  sound_ = av_frame_alloc();
  if (!fifo_ || !sound_) {
    LOG(FATAL) << "Can't allocate buffer to read into from audio FIFO";
    avcodec_free_context(&audio_.codec);
    return false;
  }
  audio_.stream = avformat_new_stream(format_, nullptr);
  if (!audio_.stream) {
    LOG(ERROR) << "Could not alloc stream";
    avcodec_free_context(&audio_.codec);
    return false;
  }
  audio_.stream->time_base = c->time_base;
  if (avcodec_parameters_from_context(audio_.stream->codecpar, c) < 0) {
    LOG(ERROR) << "Invalid output format parameters";
    avcodec_free_context(&audio_.codec);
    return false;
  }
  // One sample is far shorter than a millisecond, so this takes the fallback of 10 ms, or 480
  // samples a block.
  sound_period_ = Period(c->time_base, kDefaultSoundPeriod);
  return true;
}

void MovieWriter::WritePicture(const VideoFrameData& picture) {
  // The encoder may still hold a reference to the picture sent last; this gives the frame a buffer
  // of its own before the pixels are overwritten, and copies the old content so that it can be
  // repeated.
  if (av_frame_make_writable(picture_) < 0)
    return;
  ConvertPicture(picture);
  // Counts in units of 1/25 s from 0, so picture 50 is shown at 2 s. A picture that could not be
  // converted still takes its place in time.
  picture_->pts = pictures_++;
  Encode(video_, picture_, "Error while writing video frame");
}

void MovieWriter::ConvertPicture(const VideoFrameData& picture) {
  const AVPixelFormat source = SourceFormat(picture.format);
  if (source == AV_PIX_FMT_NONE) {
    LOG(ERROR) << "Unknown pixel format: " << picture.format;
    return;
  }
  const int width = static_cast<int>(picture.width);
  const int height = static_cast<int>(picture.height);
  if (width <= 0 || height <= 0)
    return;
  // Keeps the scaler while the source size and format stay the same and replaces it when they
  // change. The source may have any size; it is stretched to that of the movie.
  scaler_ = sws_getCachedContext(
      scaler_, width, height, source, picture_->width, picture_->height,
      AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr);
  if (!scaler_) {
    LOG(ERROR) << "Cannot initialize the conversion context";
    return;
  }
  // Rows must carry nothing beyond their pixels.
  const int size = av_image_get_buffer_size(source, width, height, 1);
  // Keeps sws_scale from reading past the data: 160 x 120 in RGBX must be exactly 76800 bytes.
  // Otherwise the last picture stays.
  if (size < 0 || picture.data.size() != static_cast<size_t>(size))
    return;
  uint8* planes[4];
  int linesizes[4];
  // Only sets pointers into the caller's data, without a copy, so they are good for this call
  // alone.
  av_image_fill_arrays(planes, linesizes,
                       reinterpret_cast<const uint8*>(picture.data.data()),
                       source, width, height, 1);
  sws_scale(scaler_, planes, linesizes, 0, height, picture_->data,
            picture_->linesize);
}

void MovieWriter::WriteSound(const int16* samples, int frames) {
  if (!audio_.codec)
    return;
  // The FIFO's interface takes no const pointers, but writing to it only reads the samples.
  void* data[1] = {const_cast<int16*>(samples)};
  av_audio_fifo_write(fifo_, data, frames);
  // A frame size of 0 takes frames of any size.
  const int frame_size = audio_.codec->frame_size;
  // With a frame size of 1152 and blocks of 480, the third block makes 1440, one frame goes out
  // and 288 samples wait. The first condition ends the loop when the frame size is 0 and the FIFO
  // has been emptied.
  while (av_audio_fifo_size(fifo_) > 0 &&
         av_audio_fifo_size(fifo_) >= frame_size) {
    EncodeSoundFrame(frame_size > 0 ? frame_size : av_audio_fifo_size(fifo_));
  }
}

void MovieWriter::EncodeSoundFrame(int samples) {
  fifo_out_.resize(samples);
  void* data[1] = {fifo_out_.data()};
  // The count actually read replaces the one asked for, so the frame's length and time stamp match
  // its content.
  samples = av_audio_fifo_read(fifo_, data, samples);
  if (samples <= 0)
    return;
  // The encoder may still hold the previous sound, so each frame gets a new buffer. Unreferencing
  // also clears the fields, which is why all are set again.
  av_frame_unref(sound_);
  sound_->format = audio_.codec->sample_fmt;
  sound_->sample_rate = audio_.codec->sample_rate;
  sound_->nb_samples = samples;
  if (av_channel_layout_copy(&sound_->ch_layout, &audio_.codec->ch_layout) <
          0 ||
      av_frame_get_buffer(sound_, 0) < 0) {
    return;
  }
  ConvertSamples(fifo_out_.data(), samples, audio_.codec->sample_fmt,
                 sound_->data[0]);
  sound_->pts = samples_;
  samples_ += samples;
  Encode(audio_, sound_, "Error while writing audio frame");
}

void MovieWriter::Encode(Track& track, AVFrame* frame, const char* error) {
  if (avcodec_send_frame(track.codec, frame) < 0)
    return;
  // An encoder may hold frames back and later release several packets, so this runs until it has
  // no more to give.
  while (avcodec_receive_packet(track.codec, packet_) == 0) {
    // For example, picture 5 at 1/25 becomes 200 in a stream that counts in 1/1000 s.
    av_packet_rescale_ts(packet_, track.codec->time_base,
                         track.stream->time_base);
    packet_->stream_index = track.stream->index;
    // Takes over the packet's data and leaves packet_ blank for the next round. The muxer may hold
    // packets back to put pictures and sound in order of time.
    if (av_interleaved_write_frame(format_, packet_) < 0)
      LOG(ERROR) << error;
  }
}

// The remaining sound must go in before the encoders are flushed, as they take no frames
// afterwards, and the trailer must follow the last packet. So no writing call may come after this.
void MovieWriter::Finish() {
  LOG(INFO) << "Releasing...";
  if (audio_.codec) {
    LOG(INFO) << "Flush audio buffers";
    const int left = av_audio_fifo_size(fifo_);
    // Encoders that take only whole frames drop what is left.
    if (left > 0 &&
        (audio_.codec->codec->capabilities &
         (AV_CODEC_CAP_SMALL_LAST_FRAME | AV_CODEC_CAP_VARIABLE_FRAME_SIZE))) {
      EncodeSoundFrame(left);
    }
    Encode(audio_, nullptr, "Error while writing audio frame");
  }
  LOG(INFO) << "Flush video buffers";
  Encode(video_, nullptr, "Error while writing video frame");
  if (av_write_trailer(format_) < 0)
    LOG(ERROR) << "Could not write the end of '" << path_ << "'";
  // Set even when the trailer failed, so the destructor keeps the file in that case as well.
  finished_ = true;
}

}  // namespace component
