/*
 * Records movies with FFVideoFile in virtual time and checks the written files by decoding them
 * again with FFmpeg. The fixture's Run hands test pictures and two tones of known pitch to the
 * recorder, then advances SteppedClock, which keeps the capture thread in step with the test. The
 * clock must be released before a running recorder is stopped or destroyed, because its thread is
 * otherwise held in Sleep. ReadMovie turns the file into counts, sizes, one pixel and sound
 * samples, and ToneLevel measures how strongly a pitch is present. The tests of mixing and log
 * levels at the end need no recording.
 */
#include "components/recorder/ff_video_file.h"

#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <numbers>
#include <string>
#include <vector>

#include "base/four_char_code.h"
#include "base/test/scoped_log_capture.h"
#include "base/test/scoped_test_dir.h"
#include "components/recorder/library_log.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

namespace component {
namespace {

using testing::Contains;
using testing::StartsWith;

// The capture thread's clock in virtual time: each Sleep waits until the test
// advances the clock, and Advance returns once the thread has done the pass
// that follows and sleeps again, so a test knows exactly what the thread saw.
class SteppedClock : public FFVideoFile::Clock {
 public:
  int64 Now() override {
    std::lock_guard<std::mutex> hold(mutex_);
    return now_;
  }

  // The duration is ignored: a sleep lasts until the next Advance, however short the caller wanted
  // it.
  void Sleep(int /*milliseconds*/) override {
    std::unique_lock<std::mutex> hold(mutex_);
    ++sleeps_;
    changed_.notify_all();
    // The count is taken under the lock and compared in the wait, so a spurious wake-up does not
    // end the sleep; only a later Advance or Release does.
    const int64 ticket = advances_;
    changed_.wait(hold, [&] { return released_ || advances_ != ticket; });
  }

  // Works by comparing the two counts. With the thread in its first sleep they are 1 sleep and 0
  // advances; the advance makes them 1 and 1 and wakes the thread, whose next Sleep makes them 2
  // and 1 and lets this call return. It blocks for ever when no thread calls Sleep, so a recording
  // must be running.
  void Advance(int64 microseconds) {
    std::unique_lock<std::mutex> hold(mutex_);
    // The thread may not have reached its first Sleep yet; moving the time before that would let
    // its first pass see a later time.
    changed_.wait(hold, [&] { return sleeps_ > advances_; });
    now_ += microseconds;
    ++advances_;
    changed_.notify_all();
    changed_.wait(hold, [&] { return sleeps_ > advances_; });
  }

  // Lets the thread run on without waiting, so that it can be stopped.
  void Release() {
    std::lock_guard<std::mutex> hold(mutex_);
    // Stays set, so later sleeps return at once as well.
    released_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int64 now_ = 0;
  int64 sleeps_ = 0;
  int64 advances_ = 0;
  bool released_ = false;
};

constexpr double kPhoneTone = 440;
constexpr double kLocalTone = 1000;
// About a quarter of full scale, 8000 / 32768 = 0.24. Both tones together peak at 16000 at most,
// so mixing them does not saturate.
constexpr double kToneAmplitude = 8000;
// In microseconds; the length of one Tone packet, 480 frames at 48 kHz.
constexpr int64 kStep = 10000;
// Sound time stamps start far from 0, as the audio component's do.
constexpr int64 kSoundEpoch = 123456789;

// A 'RGBX' picture of width x height with a bar that moves with `index`.
VideoFrameData Pattern(int index, int width, int height) {
  VideoFrameData frame;
  frame.width = width;
  frame.height = height;
  frame.format = base::FourCharCode("RGBX");
  frame.stride = width * 4;
  frame.key_frame = true;
  frame.data.assign(static_cast<size_t>(width) * height * 4, 40);
  for (int y = 0; y < height; ++y) {
    // The bar is 16 pixels wide and is cut off at the right edge: at width 160, index 19 starts at
    // column 152 and fills only 8.
    for (int x = (index * 8) % width;
         x < std::min(width, index * 8 % width + 16); ++x) {
      // Raises the first byte of the pixel, red; the other three stay at 40.
      frame.data[(static_cast<size_t>(y) * width + x) * 4] = char(220);
    }
  }
  return frame;
}

// 10 ms of a tone from 48 kHz frame `start` on.
AudioPacketData Tone(double hz, uint32 source, int64 start) {
  AudioPacketData packet;
  packet.format = base::FourCharCode("lpcm");
  packet.source = source;
  packet.timestamp = kSoundEpoch + start;
  for (int64 i = start; i < start + 480; ++i) {
    const int16 sample = static_cast<int16>(
        kToneAmplitude * std::sin(2 * std::numbers::pi * hz * i / 48000));
    // Samples are stored low byte first.
    packet.data.push_back(static_cast<uint8>(sample & 0xFF));
    packet.data.push_back(static_cast<uint8>((sample >> 8) & 0xFF));
  }
  return packet;
}

// What ReadMovie found in a file. The defaults stay when the file cannot be opened, so tests check
// `opened` before they trust the rest.
struct Movie {
  bool opened = false;
  std::string format;
  int video_streams = 0;
  int audio_streams = 0;
  double frame_rate = 0;
  int pictures = 0;
  int width = 0;
  int height = 0;
  // The centre pixel of the last picture.
  int y = 0, u = 0, v = 0;
  std::vector<float> sound;
};

// Scales sample `i` to the range -1 to 1, so that the same thresholds fit whatever sound encoder
// the container uses; a 16-bit -16384 gives -0.5. Only the first plane is read, which for mono
// holds the whole sound in packed and planar formats alike.
float SampleAt(const AVFrame* frame, int i) {
  switch (static_cast<AVSampleFormat>(frame->format)) {
    case AV_SAMPLE_FMT_FLT:
    case AV_SAMPLE_FMT_FLTP:
      return reinterpret_cast<const float*>(frame->data[0])[i];
    case AV_SAMPLE_FMT_S16:
    case AV_SAMPLE_FMT_S16P:
      return reinterpret_cast<const int16*>(frame->data[0])[i] / 32768.f;
    case AV_SAMPLE_FMT_S32:
    case AV_SAMPLE_FMT_S32P:
      return reinterpret_cast<const int32*>(frame->data[0])[i] / 2147483648.f;
    default:
      return 0;
  }
}

// Reads a movie back and decodes all of it.
Movie ReadMovie(const std::string& path) {
  Movie movie;
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0)
    return movie;
  movie.opened = avformat_find_stream_info(format, nullptr) >= 0;
  movie.format = format->iformat->name;
  std::vector<AVCodecContext*> decoders(format->nb_streams, nullptr);
  for (unsigned i = 0; i < format->nb_streams; ++i) {
    const AVCodecParameters* par = format->streams[i]->codecpar;
    if (par->codec_type == AVMEDIA_TYPE_VIDEO) {
      ++movie.video_streams;
      movie.frame_rate = av_q2d(format->streams[i]->r_frame_rate);
    } else if (par->codec_type == AVMEDIA_TYPE_AUDIO) {
      ++movie.audio_streams;
    }
    const AVCodec* codec = avcodec_find_decoder(par->codec_id);
    decoders[i] = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(decoders[i], par);
    avcodec_open2(decoders[i], codec, nullptr);
  }
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  // Takes out every frame the decoder has ready; one packet may yield none or several. Pictures
  // overwrite each other's size and pixel, so those of the last one remain, while sound
  // accumulates.
  auto drain = [&](AVCodecContext* decoder) {
    while (avcodec_receive_frame(decoder, frame) == 0) {
      if (decoder->codec_type == AVMEDIA_TYPE_VIDEO) {
        ++movie.pictures;
        movie.width = frame->width;
        movie.height = frame->height;
        const int cx = frame->width / 2;
        const int cy = frame->height / 2;
        movie.y = frame->data[0][cy * frame->linesize[0] + cx];
        // In 4:2:0 the chroma planes have half the width and height, so the same spot lies at half
        // the coordinates.
        movie.u = frame->data[1][cy / 2 * frame->linesize[1] + cx / 2];
        movie.v = frame->data[2][cy / 2 * frame->linesize[2] + cx / 2];
      } else {
        for (int i = 0; i < frame->nb_samples; ++i)
          movie.sound.push_back(SampleAt(frame, i));
      }
    }
  };
  while (av_read_frame(format, packet) >= 0) {
    AVCodecContext* decoder = decoders[packet->stream_index];
    if (avcodec_send_packet(decoder, packet) >= 0)
      drain(decoder);
    av_packet_unref(packet);
  }
  // A null packet starts draining, which brings out the frames a decoder still holds back; without
  // it the picture and sound counts could come out short.
  for (AVCodecContext* decoder : decoders) {
    avcodec_send_packet(decoder, nullptr);
    drain(decoder);
    avcodec_free_context(&decoder);
  }
  av_frame_free(&frame);
  av_packet_free(&packet);
  avformat_close_input(&format);
  return movie;
}

// The amplitude of the `hz` component of `sound` from `from` on.
double ToneLevel(const std::vector<float>& sound, size_t from, double hz) {
  double re = 0;
  double im = 0;
  size_t n = 0;
  for (size_t i = from; i < sound.size(); ++i, ++n) {
    const double phase = 2 * std::numbers::pi * hz * i / 48000;
    re += sound[i] * std::cos(phase);
    im += sound[i] * std::sin(phase);
  }
  return n ? 2 * std::hypot(re, im) / n : 0;
}

class FFVideoFileTest : public testing::Test {
 protected:
  std::string PathFor(const std::string& name) const {
    return dir_.path() + "/" + name;
  }

  // Runs the capture thread for `duration` microseconds of virtual time in
  // 10 ms steps, with one step of `stall` at `stall_at`. Pictures arrive at
  // 15 a second and both sides' tones all along.
  void Run(int64 duration, int64 stall_at = -1, int64 stall = 0) {
    // `t` starts at 0 on each call while the picture and sound counters go on, so a recorder gets
    // a single Run; Fresh sets the counters back.
    for (int64 t = 0; t < duration;) {
      // `stall_at` must be a time at which a step begins, here a multiple of 10 ms; the default of
      // -1 matches none.
      const int64 step = t == stall_at ? stall : kStep;
      // All that falls due before the end of the step is handed over first, so the thread finds it
      // when Advance wakes it. Pictures are due at 0, 66666, 133333 and so on: the first step
      // brings picture 0, the seventh picture 1.
      for (; next_picture_ * 1000000 / 15 < t + step; ++next_picture_) {
        if (with_pictures_) {
          file_->videoComponentHasFrame(
              nullptr, Pattern(next_picture_, kWidth, kHeight));
        }
      }
      // A normal step brings one packet for each side, a stall of 200 ms brings twenty.
      for (; next_sound_ * 1000000 / 48000 < t + step; next_sound_ += 480) {
        file_->audioComponentHasSampleBuffer(nullptr,
                                             Tone(kPhoneTone, 1, next_sound_));
        file_->audioComponentHasSampleBuffer(nullptr,
                                             Tone(kLocalTone, 0, next_sound_));
      }
      clock_->Advance(step);
      t += step;
    }
  }

  void Stop() {
    clock_->Release();
    EXPECT_TRUE(file_->StopRecording());
    EXPECT_FALSE(file_->recording());
  }

  static constexpr int kWidth = 160;
  static constexpr int kHeight = 120;
  // A new recorder on a clock of its own.
  void Fresh() {
    // The recorder was given a plain pointer to the clock, so it must go first. The members are
    // declared clock before recorder for the same reason, as destruction runs in reverse.
    file_.reset();
    clock_ = std::make_unique<SteppedClock>();
    file_ = std::make_unique<FFVideoFile>(clock_.get());
    next_picture_ = 0;
    next_sound_ = 0;
  }

  base::test::ScopedTestDir dir_;
  std::unique_ptr<SteppedClock> clock_ = std::make_unique<SteppedClock>();
  std::unique_ptr<FFVideoFile> file_ =
      std::make_unique<FFVideoFile>(clock_.get());
  bool with_pictures_ = true;
  int next_picture_ = 0;
  int64 next_sound_ = 0;
};

TEST_F(FFVideoFileTest, RecordsPicturesAndBothSidesSound) {
  // The expected names are those of FFmpeg's demuxers. An extension FFmpeg does not know falls
  // back to av_default_format.
  const struct {
    const char* name;
    const char* format;
  } cases[] = {
      {"movie.mov", "mov,mp4,m4a,3gp,3g2,mj2"},
      {"movie.unknownext", "avi"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    ASSERT_TRUE(
        file_->StartRecording(FilePath(PathFor(c.name)), kWidth, kHeight));
    EXPECT_TRUE(file_->recording());
    Run(2000000);
    // Exact, since virtual time moves only in Advance.
    EXPECT_EQ(file_->elapsed(), 2000000);
    Stop();

    const Movie movie = ReadMovie(PathFor(c.name));
    ASSERT_TRUE(movie.opened);
    EXPECT_EQ(movie.format, c.format);
    EXPECT_EQ(movie.video_streams, 1);
    EXPECT_EQ(movie.audio_streams, 1);
    EXPECT_NEAR(movie.frame_rate, 25, 0.5);
    // 2 s at 25 pictures a second. Only 30 arrive, so the recorder has to repeat some.
    EXPECT_NEAR(movie.pictures, 50, 2);
    EXPECT_EQ(movie.width, kWidth);
    EXPECT_NEAR(movie.sound.size() / 48000.0, 2.0, 0.15);
    // The readers start 100 ms behind the newest sound.
    EXPECT_LT(ToneLevel(std::vector<float>(movie.sound.begin(),
                                           movie.sound.begin() + 3600),
                        0, kPhoneTone),
              0.02);
    // From 300 ms on, past the readers' delay and the encoder's start.
    EXPECT_GT(ToneLevel(movie.sound, 14400, kPhoneTone), 0.1);
    EXPECT_GT(ToneLevel(movie.sound, 14400, kLocalTone), 0.1);
    // Neither side plays this pitch; a low level here shows that the two above come from the tones
    // and not from noise.
    EXPECT_LT(ToneLevel(movie.sound, 14400, 2500), 0.02);
  }
}

TEST_F(FFVideoFileTest, WithoutPicturesTheMovieIsBlackAtAnEvenSize) {
  with_pictures_ = false;
  // Pictures before the start are not kept.
  file_->videoComponentHasFrame(nullptr, Pattern(0, kWidth, kHeight));
  const std::string path = PathFor("black.mov");
  ASSERT_TRUE(file_->StartRecording(FilePath(path), 177, 145));
  Run(400000);
  Stop();

  const Movie movie = ReadMovie(path);
  ASSERT_TRUE(movie.opened);
  EXPECT_NEAR(movie.pictures, 10, 1);
  EXPECT_EQ(movie.width, 176);
  EXPECT_EQ(movie.height, 144);
  // Black in limited-range YUV is 16, 128, 128.
  EXPECT_NEAR(movie.y, 16, 2);
  EXPECT_NEAR(movie.u, 128, 2);
  EXPECT_NEAR(movie.v, 128, 2);
}

TEST_F(FFVideoFileTest, RedStaysRedInEveryPictureFormat) {
  // `bytes` is the size of one pixel and `red` the offset of its red byte.
  const struct {
    uint32 format;
    int bytes;
    int red;
  } cases[] = {
      {24, 3, 0},
      {base::FourCharCode("RGBX"), 4, 0},
      {base::FourCharCode("XRGB"), 4, 1},
      {base::FourCharCode("PRGB"), 4, 1},
  };
  with_pictures_ = false;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    VideoFrameData red;
    red.width = kWidth;
    red.height = kHeight;
    red.format = c.format;
    red.stride = kWidth * c.bytes;
    red.data.assign(static_cast<size_t>(kWidth) * kHeight * c.bytes, 0);
    for (size_t i = c.red; i < red.data.size(); i += c.bytes) {
      red.data[i] = char(255);
      // Where red comes second, the byte before it is filled too: a reader that took the pixel for
      // RGBX would see yellow, whose V is well below 200.
      if (c.red == 1)
        red.data[i - 1] = char(255);
    }
    const std::string path = PathFor("red.avi");
    Fresh();
    ASSERT_TRUE(file_->StartRecording(FilePath(path), kWidth, kHeight));
    // Handed over after the start, because earlier pictures are not kept. One is enough, as it is
    // repeated for the whole 200 ms.
    file_->videoComponentHasFrame(nullptr, red);
    Run(200000);
    Stop();

    const Movie movie = ReadMovie(path);
    // Red has a high V and a low U; with red and blue swapped it would be the other way round.
    EXPECT_GT(movie.v, 200);
    EXPECT_LT(movie.u, 110);
  }
}

TEST_F(FFVideoFileTest, AStallIsMadeUpWithRepeatedPicturesAndSound) {
  const std::string path = PathFor("stall.mov");
  ASSERT_TRUE(file_->StartRecording(FilePath(path), kWidth, kHeight));
  // The stall ends the recording, so only the catch-up can make it good.
  Run(1000000, 800000, 200000);
  EXPECT_EQ(file_->elapsed(), 1000000);
  Stop();

  const Movie movie = ReadMovie(path);
  ASSERT_TRUE(movie.opened);
  // 80 steps of 10 ms and one of 200 ms make 1 s, or 25 pictures, 5 of them from the stall.
  EXPECT_NEAR(movie.pictures, 25, 1);
  EXPECT_NEAR(movie.sound.size() / 48000.0, 1.0, 0.05);
}

TEST_F(FFVideoFileTest, AFailedStartLeavesNothingBehind) {
  // One recorder goes through all the cases, so a failed start must also leave it able to try
  // again.
  const struct {
    const char* name;
    int width;
    const char* error;
  } cases[] = {
      {"missing/movie.mov", kWidth, "ERROR Could not open '"},
      // The container's picture encoder takes only a few sizes.
      {"movie.3gp", kWidth, "ERROR could not open codec"},
      // The container holds no pictures.
      {"movie.wav", kWidth, "ERROR Codec not found"},
      {"movie.mov", 1, "ERROR Invalid output format parameters"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh capture for each case, so that an earlier case's message cannot satisfy the check.
    base::test::ScopedLogCapture log;
    EXPECT_FALSE(
        file_->StartRecording(FilePath(PathFor(c.name)), c.width, kHeight));
    EXPECT_FALSE(file_->recording());
    EXPECT_FALSE(std::filesystem::exists(PathFor(c.name)));
    EXPECT_THAT(log.Messages(), Contains(StartsWith(c.error)));
  }
  // Also catches files left under a name other than the one asked for.
  EXPECT_TRUE(std::filesystem::is_empty(dir_.path()));
}

TEST_F(FFVideoFileTest, WithoutASoundEncoderRecordsPicturesOnly) {
  base::test::ScopedLogCapture log;
  const std::string path = PathFor("movie.3gp");
  // Unlike 160 x 120 in the test above, this size is accepted by the container's picture encoder.
  ASSERT_TRUE(file_->StartRecording(FilePath(path), 176, 144));
  Run(400000);
  Stop();
  EXPECT_THAT(log.Messages(), Contains("WARNING Recording without sound"));

  const Movie movie = ReadMovie(path);
  ASSERT_TRUE(movie.opened);
  EXPECT_EQ(movie.video_streams, 1);
  EXPECT_EQ(movie.audio_streams, 0);
  EXPECT_NEAR(movie.pictures, 10, 1);
}

TEST_F(FFVideoFileTest, DestroyingARecorderFinishesItsMovie) {
  const std::string path = PathFor("quit.mov");
  ASSERT_TRUE(file_->StartRecording(FilePath(path), kWidth, kHeight));
  Run(200000);
  clock_->Release();
  // The destructor alone has to end this recording. A mov file cannot be read without the index
  // written at its end, so opening it below shows that the movie was finished.
  file_.reset();
  const Movie movie = ReadMovie(path);
  ASSERT_TRUE(movie.opened);
  EXPECT_NEAR(movie.pictures, 5, 1);
}

TEST(MixAudioDataTest, AddsWithSaturation) {
  // Sums outside the 16-bit range are clamped to its ends: 20000 + 20000 is 40000 and becomes
  // 32767.
  const struct {
    int16 a;
    int16 b;
    int16 sum;
  } cases[] = {
      {0, 0, 0},
      {1000, -300, 700},
      {32767, 32767, 32767},
      {-32768, -32768, -32768},
      {20000, 20000, 32767},
      {-20000, -20000, -32768},
      {32767, -32768, -1},
      {-1, 1, 0},
  };
  for (const auto& c : cases) {
    // Preset to a value that is none of the expected sums, so a sample left unwritten shows up.
    int16 out[2] = {0x1234, 0x1234};
    // The mirrored arrays add each pair in both orders in one call, whose last argument counts
    // bytes: 4 for two samples.
    const int16 a[2] = {c.a, c.b};
    const int16 b[2] = {c.b, c.a};
    FFVideoFile::MixAudioData(reinterpret_cast<const uint8*>(a),
                              reinterpret_cast<const uint8*>(b),
                              reinterpret_cast<uint8*>(out), 4);
    EXPECT_EQ(out[0], c.sum) << c.a << " + " << c.b;
    EXPECT_EQ(out[1], c.sum) << c.b << " + " << c.a;
  }
}

TEST(LibraryLogTest, LevelsMapOntoOurSeverities) {
  // Tries each band at its first level and just before the next begins: FATAL covers 8 to 15,
  // ERROR 16 to 23, WARNING 24 to 31 and INFO 32 to 47. The severity of rows that are not logged
  // is not compared.
  const struct {
    int level;
    bool logged;
    logging::LogSeverity severity;
  } cases[] = {
      {AV_LOG_PANIC, false, 0},
      {7, false, 0},
      {AV_LOG_FATAL, true, logging::FATAL},
      {15, true, logging::FATAL},
      {AV_LOG_ERROR, true, logging::ERROR},
      {23, true, logging::ERROR},
      {AV_LOG_WARNING, true, logging::WARNING},
      {31, true, logging::WARNING},
      {AV_LOG_INFO, true, logging::INFO},
      {AV_LOG_VERBOSE, true, logging::INFO},
      {47, true, logging::INFO},
      {AV_LOG_DEBUG, false, 0},
      {AV_LOG_TRACE, false, 0},
  };
  for (const auto& c : cases) {
    logging::LogSeverity severity = -1;
    EXPECT_EQ(LibraryLogSeverity(c.level, &severity), c.logged) << c.level;
    if (c.logged) {
      EXPECT_EQ(severity, c.severity) << c.level;
    }
  }
}

}  // namespace
}  // namespace component
