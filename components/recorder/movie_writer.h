// MovieWriter: one movie file being written with FFmpeg, the encoding half of
// the movie recorder. It picks the container from the file name, opens one
// picture stream and, when the container and its sound encoder allow, one
// mono 48 kHz sound stream, and encodes the pictures and sound blocks it is
// given at a constant picture rate.
//
// Threads: Open and the destructor run on the thread that owns the writer
// (the main thread); the writing calls and Finish run on one thread at a
// time (the recorder's capture thread, then the main thread after the join).
#ifndef COMPONENTS_RECORDER_MOVIE_WRITER_H_
#define COMPONENTS_RECORDER_MOVIE_WRITER_H_

#include <memory>
#include <string>
#include <vector>

#include "base/basictypes.h"

struct AVAudioFifo;
struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct AVStream;
struct SwsContext;

namespace component {

struct VideoFrameData;

// The container taken when the file name names none.
inline constexpr char av_default_format[] = "avi";

class MovieWriter {
 public:
  // The sound every block is written in: one channel of signed 16-bit
  // samples at this rate.
  static constexpr int kSampleRate = 48000;

  // Null, logged, when no movie with a working picture encoder could be
  // started; nothing is then left behind, neither memory nor file. Odd
  // sizes are rounded down to even.
  static std::unique_ptr<MovieWriter> Open(const std::string& path,
                                           int width,
                                           int height);
  // Frees everything; a movie that was not finished is removed.
  ~MovieWriter();
  MovieWriter(const MovieWriter&) = delete;
  MovieWriter& operator=(const MovieWriter&) = delete;

  // The length of one picture and of one sound block in microseconds, from
  // the encoders' time bases; sound_period is 0 for a movie without sound.
  int64 picture_period() const { return picture_period_; }
  int64 sound_period() const { return sound_period_; }

  // Encodes `picture` as the next picture, or the previous one again when
  // `picture` cannot be converted (logged).
  void WritePicture(const VideoFrameData& picture);
  // Appends `frames` samples to the sound track. Ignored without sound.
  void WriteSound(const int16* samples, int frames);
  // Encodes what the encoders still hold and writes the trailer.
  void Finish();

 private:
  // One encoder and the stream it feeds.
  struct Track {
    AVCodecContext* codec = nullptr;
    AVStream* stream = nullptr;
  };

  MovieWriter() = default;

  bool OpenVideo(int width, int height);
  // False leaves the movie without sound.
  bool OpenAudio();
  // The encoding picture takes the converted form of `picture`, or keeps
  // its previous content when `picture` cannot be converted.
  void ConvertPicture(const VideoFrameData& picture);
  // Hands `frame` (null to flush) to the track's encoder and writes every
  // packet that comes out.
  void Encode(Track& track, AVFrame* frame, const char* error);
  // Encodes `samples` samples from the FIFO as one sound frame.
  void EncodeSoundFrame(int samples);

  std::string path_;
  AVFormatContext* format_ = nullptr;
  bool file_open_ = false;
  bool finished_ = false;
  Track video_;
  Track audio_;
  AVPacket* packet_ = nullptr;
  // The picture in the encoder's form, and how many have been sent.
  AVFrame* picture_ = nullptr;
  int64 pictures_ = 0;
  SwsContext* scaler_ = nullptr;
  // Mixed sound waiting to fill encoder frames, one sound frame in the
  // encoder's sample format, the samples of it in our form, and how many
  // samples have been sent.
  AVAudioFifo* fifo_ = nullptr;
  AVFrame* sound_ = nullptr;
  std::vector<int16> fifo_out_;
  int64 samples_ = 0;
  int64 picture_period_ = 0;
  int64 sound_period_ = 0;
};

}  // namespace component

#endif  // COMPONENTS_RECORDER_MOVIE_WRITER_H_
