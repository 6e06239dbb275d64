/*
 * Records a movie from the latest picture and two sound streams. Observer calls on the main run
 * loop fill last_picture_ and the rings, and the capture thread reads them by the clock and writes
 * to movie_. StartRecording prepares all shared state before it creates that thread, and
 * StopRecording joins the thread before it finishes the movie.
 */
#include "components/recorder/ff_video_file.h"

#include <algorithm>
#include <vector>

#include "base/logging.h"
#include "base/time.h"
#include "components/recorder/library_log.h"
#include "components/recorder/movie_writer.h"

extern "C" {
#include <libavutil/mathematics.h>
}

namespace component {

namespace {

// Each ring keeps one second of one channel of 16-bit samples.
constexpr int kRingChannels = 1;
constexpr uint32 kRingBytesPerFrame = 2;
constexpr uint32 kRingFrames = 48000;
// The readers play 100 ms behind the newest sound and start over when they
// fall more than 200 ms behind.
constexpr int64 kReaderDelayFrames = 4800;
constexpr int64 kReaderMaxLagFrames = 9600;
constexpr int kCaptureWakeUpMs = 2;
// A picture is written up to this much before its period is full.
constexpr int64 kPictureEarlyMicroseconds = 999;
constexpr int kFramesPerMillisecond = MovieWriter::kSampleRate / 1000;
constexpr int64 kMicrosecondsPerSecond = 1000000;

class SystemClock : public FFVideoFile::Clock {
 public:
  int64 Now() override { return base::TimeTicks::Now().microseconds(); }
  void Sleep(int milliseconds) override { PlatformThread::Sleep(milliseconds); }
};

FFVideoFile::Clock* DefaultClock() {
  // The static object lives until the program ends, so it outlives recorders as the constructor
  // demands.
  static SystemClock clock;
  return &clock;
}

}  // namespace

FFVideoFile::FFVideoFile() : FFVideoFile(DefaultClock()) {}

FFVideoFile::FFVideoFile(Clock* clock)
    : clock_(clock),
      phone_reader_(kReaderDelayFrames, kReaderMaxLagFrames),
      local_reader_(kReaderDelayFrames, kReaderMaxLagFrames) {
  InstallLibraryLog();
  phone_ring_.Allocate(kRingChannels, kRingBytesPerFrame, kRingFrames);
  local_ring_.Allocate(kRingChannels, kRingBytesPerFrame, kRingFrames);
}

FFVideoFile::~FFVideoFile() {
  if (movie_)
    StopRecording();
}

bool FFVideoFile::StartRecording(const FilePath& path, int width, int height) {
  LOG(INFO) << "Start recording. Frame: " << width << "x" << height
            << "\nPath: " << path.value();
  // A recording that still runs is finished first, since its thread uses the movie_ that is
  // replaced below.
  if (movie_)
    StopRecording();
  {
    // Until the first picture arrives, the movie shows this black one. Negative sizes become 0,
    // because as uint32 they would turn into huge ones.
    VideoFrameData black;
    black.width = static_cast<uint32>(std::max(width, 0));
    black.height = static_cast<uint32>(std::max(height, 0));
    black.format = 24;
    black.stride = static_cast<int32>(black.width * 3);
    black.data.assign(static_cast<size_t>(black.width) * black.height * 3, 0);
    lock_.Lock();
    last_picture_ = std::move(black);
    lock_.Unlock();
  }
  movie_ = MovieWriter::Open(path.value(), width, height);
  if (!movie_)
    return false;
  // Rings and readers are prepared here while no capture thread exists, so nothing reads them at
  // the same time.
  phone_ring_.Store(nullptr, 0, 0);
  local_ring_.Store(nullptr, 0, 0);
  phone_reader_.Reset();
  local_reader_.Reset();
  // An earlier StopRecording leaves this flag set, and the new thread would end at once if it were
  // not cleared before Create.
  stop_.store(false);
  elapsed_.store(0);
  capture_thread_delegate_ = std::make_unique<CaptureThreadDelegate>(this);
  PlatformThreadHandle handle;
  if (!PlatformThread::Create(0, capture_thread_delegate_.get(), &handle)) {
    LOG(ERROR) << "Could not start the capture thread";
    movie_.reset();
    return false;
  }
  capture_thread_ = handle;
  recording_.store(true);
  return true;
}

bool FFVideoFile::StopRecording() {
  LOG(INFO) << "Stop recording";
  // The order matters: observers stop storing first, then the thread is joined, and only then is
  // the movie finished, because the thread writes to movie_ until it ends.
  recording_.store(false);
  if (capture_thread_) {
    stop_.store(true);
    PlatformThread::Join(*capture_thread_);
    capture_thread_.reset();
  }
  if (movie_) {
    movie_->Finish();
    movie_.reset();
  }
  return true;
}

void FFVideoFile::videoComponentHasFrame(VideoComponent* /*sender*/,
                                         const VideoFrameData& frame) {
  if (!recording_.load())
    return;
  lock_.Lock();
  last_picture_ = frame;
  lock_.Unlock();
}

void FFVideoFile::audioComponentHasSampleBuffer(AudioComponent* /*sender*/,
                                                const AudioPacketData& packet) {
  if (!recording_.load())
    return;
  // Blocks from any other source are dropped.
  AudioRingBuffer* ring = packet.source == 1   ? &phone_ring_
                          : packet.source == 0 ? &local_ring_
                                               : nullptr;
  if (!ring)
    return;
  AudioBufferList_t list = {1,
                            {{static_cast<uint32>(packet.data.size()),
                              const_cast<uint8*>(packet.data.data())}}};
  // One frame is a single 16-bit sample, so 960 bytes make 480 frames.
  ring->Store(&list, static_cast<uint32>(packet.data.size() / 2),
              packet.timestamp);
}

void FFVideoFile::MixAudioData(const uint8* a,
                               const uint8* b,
                               uint8* out,
                               int bytes) {
  // Samples are copied bytewise, so the buffers need no alignment. Both are read before the sum is
  // written, so `out` may be the same buffer as `a`. An odd last byte is left alone.
  for (int i = 0; i + 1 < bytes; i += 2) {
    int16 x;
    int16 y;
    std::copy(a + i, a + i + 2, reinterpret_cast<uint8*>(&x));
    std::copy(b + i, b + i + 2, reinterpret_cast<uint8*>(&y));
    // The sum is made in int, where it cannot overflow, and then limited: 30000 + 10000 gives
    // 32767.
    const int16 sum =
        static_cast<int16>(std::clamp(static_cast<int>(x) + y, -32768, 32767));
    std::copy(reinterpret_cast<const uint8*>(&sum),
              reinterpret_cast<const uint8*>(&sum) + 2, out + i);
  }
}

void FFVideoFile::CaptureLoop() {
  PlatformThread::SetName("FFVideoFile");
  LOG(INFO) << "Capture thread started";
  const int64 picture_period = movie_->picture_period();
  const int64 sound_period = movie_->sound_period();
  // Microseconds to milliseconds: a period of 10000 gives blocks of 10 ms.
  const int block_ms = static_cast<int>(sound_period / 1000);
  const int64 start = clock_->Now();
  int64 picture_clock = start;
  int64 sound_clock = start;
  while (!stop_.load()) {
    clock_->Sleep(kCaptureWakeUpMs);
    const int64 now = clock_->Now();
    elapsed_.store(now - start);
    const int64 picture_due = now - picture_clock;
    if (picture_due >= picture_period - kPictureEarlyMicroseconds) {
      // With a period of 40000 a picture is due from 39001 on, where the division gives 0, hence
      // the minimum of 1. After a delay of 130000 it gives 3, and the picture is written three
      // times.
      const int64 n = std::max<int64>(1, picture_due / picture_period);
      for (int64 i = 0; i < n; ++i)
        WritePicture();
      // The clock moves by whole periods and not to `now`, so the remainder counts towards the
      // next picture and early or late wake-ups do not add up.
      picture_clock += n * picture_period;
    }
    // Without a sound period there are no blocks to write, and the division below would be by
    // zero.
    if (sound_period <= 0)
      continue;
    const int64 sound_due = now - sound_clock;
    if (sound_due > sound_period) {
      const int64 n = sound_due / sound_period;
      int64 t = sound_clock;
      // Each block caught up on gets its own time, one period after the last. The rescaling turns
      // clock microseconds into 48 kHz frames, so 1000000 becomes 48000.
      for (int64 i = 0; i < n; ++i, t += sound_period) {
        WriteSoundBlock(
            av_rescale(t, MovieWriter::kSampleRate, kMicrosecondsPerSecond),
            block_ms);
      }
      sound_clock += n * sound_period;
    }
  }
  LOG(INFO) << "Capture thread stopped";
}

void FFVideoFile::WritePicture() {
  lock_.Lock();
  // Only the copy is made under the lock, so the main thread does not wait for the encoder when it
  // stores the next picture.
  encoding_copy_ = last_picture_;
  lock_.Unlock();
  movie_->WritePicture(encoding_copy_);
}

void FFVideoFile::WriteSoundBlock(int64 time, int ms) {
  // A 10 ms block has 10 * 48 = 480 frames per stream.
  const uint32 frames = static_cast<uint32>(ms * kFramesPerMillisecond);
  std::vector<int16> phone(frames, 0);
  std::vector<int16> local(frames, 0);
  // Both readers are asked for the same time, which keeps the two sides together in the mix.
  phone_reader_.Render(&phone_ring_, phone.data(), frames, time);
  local_reader_.Render(&local_ring_, local.data(), frames, time);
  // The mix overwrites the phone block, which is then written as the movie's sound.
  MixAudioData(reinterpret_cast<const uint8*>(phone.data()),
               reinterpret_cast<const uint8*>(local.data()),
               reinterpret_cast<uint8*>(phone.data()),
               static_cast<int>(frames * 2));
  movie_->WriteSound(phone.data(), static_cast<int>(frames));
}

}  // namespace component
