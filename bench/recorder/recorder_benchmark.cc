// The movie recorder fed as the host feeds it: 1280x720 'RGBX' pictures at
// 30 a second and 10 ms sound blocks of both sides, all from a timer on the
// main run loop. It prints the CPU time recording costs per second of input
// (the process's CPU time while recording, less that of the same feeding
// without recording), the movie's size per minute, and the longest the main
// loop was held: while recording (a late timer), in the start and in the
// stop, which joins the capture thread and drains the encoders.

#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

#include "base/four_char_code.h"
#include "base/logging.h"
#include "base/test/scoped_test_dir.h"
#include "components/recorder/ff_video_file.h"
#include "platform/cf/run_loop.h"
#include "platform/cf/run_loop_timer.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

using component::AudioPacketData;
using component::FFVideoFile;
using component::VideoFrameData;
using Clock = std::chrono::steady_clock;

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kPicturesPerSecond = 30;
constexpr int kDistinctPictures = 8;
constexpr int kBlockFrames = 480;
constexpr double kRecordSeconds = 10;
constexpr double kBaselineSeconds = 3;

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double Milliseconds(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// A moving gradient with a little noise, as a camera's pictures have.
std::vector<VideoFrameData> MakePictures() {
  std::vector<VideoFrameData> pictures(kDistinctPictures);
  unsigned noise = 12345;
  for (int i = 0; i < kDistinctPictures; ++i) {
    VideoFrameData& p = pictures[i];
    p.width = kWidth;
    p.height = kHeight;
    p.format = base::FourCharCode("RGBX");
    p.stride = kWidth * 4;
    p.key_frame = true;
    p.data.resize(static_cast<size_t>(kWidth) * kHeight * 4);
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        noise = noise * 1103515245 + 12345;
        const int n = static_cast<int>((noise >> 16) & 7);
        char* px = &p.data[(static_cast<size_t>(y) * kWidth + x) * 4];
        px[0] = static_cast<char>((x + i * 12) / 6 + n);
        px[1] = static_cast<char>((y + i * 4) / 3 + n);
        px[2] = static_cast<char>((x + y) / 8 + n);
        px[3] = 0;
      }
    }
  }
  return pictures;
}

AudioPacketData Tone(double hz, uint32 source, int64 start) {
  AudioPacketData packet;
  packet.format = base::FourCharCode("lpcm");
  packet.source = source;
  packet.timestamp = start;
  packet.data.resize(kBlockFrames * 2);
  for (int i = 0; i < kBlockFrames; ++i) {
    const int16 s = static_cast<int16>(
        8000 * std::sin(2 * std::numbers::pi * hz * (start + i) / 48000));
    packet.data[i * 2] = static_cast<uint8>(s & 0xFF);
    packet.data[i * 2 + 1] = static_cast<uint8>((s >> 8) & 0xFF);
  }
  return packet;
}

// The picture packets in the movie, to tell whether it kept real time.
int PicturesIn(const std::string& path) {
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0)
    return -1;
  int pictures = 0;
  AVPacket* packet = av_packet_alloc();
  if (avformat_find_stream_info(format, nullptr) >= 0) {
    while (av_read_frame(format, packet) >= 0) {
      if (format->streams[packet->stream_index]->codecpar->codec_type ==
          AVMEDIA_TYPE_VIDEO) {
        ++pictures;
      }
      av_packet_unref(packet);
    }
  }
  av_packet_free(&packet);
  avformat_close_input(&format);
  return pictures;
}

struct Feed {
  double cpu_seconds = 0;
  double largest_stall_ms = 0;
  // The longest the recorder itself took to take a picture.
  double longest_picture_ms = 0;
};

// Feeds `file` from a 10 ms timer on this thread's loop for `seconds`.
Feed RunFeed(FFVideoFile* file,
             const std::vector<VideoFrameData>& pictures,
             double seconds) {
  cf::RunLoop* loop = cf::RunLoop::Current();
  const auto tick = std::chrono::milliseconds(10);
  const Clock::time_point begin = Clock::now();
  Clock::time_point last = begin;
  int64 blocks = 0;
  int shown = 0;
  Feed feed;
  const double cpu = CpuSeconds();
  cf::RunLoopTimer timer(loop, loop->Now() + tick, tick, [&] {
    const Clock::time_point now = Clock::now();
    feed.largest_stall_ms =
        std::max(feed.largest_stall_ms, Milliseconds(now - last - tick));
    last = now;
    const int64 sample = blocks * kBlockFrames;
    file->audioComponentHasSampleBuffer(nullptr, Tone(440, 1, sample));
    file->audioComponentHasSampleBuffer(nullptr, Tone(1000, 0, sample));
    ++blocks;
    const int due =
        static_cast<int>(std::chrono::duration<double>(now - begin).count() *
                         kPicturesPerSecond);
    for (; shown < due; ++shown) {
      const Clock::time_point before = Clock::now();
      file->videoComponentHasFrame(nullptr,
                                   pictures[shown % kDistinctPictures]);
      feed.longest_picture_ms = std::max(feed.longest_picture_ms,
                                         Milliseconds(Clock::now() - before));
    }
  });
  timer.Add({cf::kDefaultMode});
  loop->RunInMode(cf::kDefaultMode, seconds, false);
  timer.Invalidate();
  feed.cpu_seconds = CpuSeconds() - cpu;
  return feed;
}

}  // namespace

int main() {
  logging::SetMinLogLevel(logging::ERROR);
  base::test::ScopedTestDir dir;
  const std::vector<VideoFrameData> pictures = MakePictures();
  FFVideoFile file;

  const Feed baseline = RunFeed(&file, pictures, kBaselineSeconds);
  const double baseline_rate = baseline.cpu_seconds / kBaselineSeconds;
  std::printf(
      "recorder: %dx%d 'RGBX' at %d pictures/s with both sides' sound, %.0f s "
      "each\n  feeding alone: %.3f CPU s per s, largest main-loop stall %.1f "
      "ms\n",
      kWidth, kHeight, kPicturesPerSecond, kRecordSeconds, baseline_rate,
      baseline.largest_stall_ms);

  bool ok = true;
  for (const char* name : {"movie.mov", "movie.avi"}) {
    const std::string path = dir.path() + "/" + name;
    const double cpu = CpuSeconds();
    const Clock::time_point start = Clock::now();
    if (!file.StartRecording(FilePath(path), kWidth, kHeight)) {
      std::printf("  %s: the recording did not start\n", name);
      ok = false;
      continue;
    }
    const Clock::time_point started = Clock::now();
    const Feed feed = RunFeed(&file, pictures, kRecordSeconds);
    const Clock::time_point stop = Clock::now();
    const double seconds = file.elapsed() / 1e6;
    file.StopRecording();
    const Clock::time_point stopped = Clock::now();
    const double total_cpu = CpuSeconds() - cpu;
    struct stat st {};
    stat(path.c_str(), &st);
    std::printf(
        "  %-10s recording cost %.3f CPU s per s (process %.3f), "
        "%.1f MB per minute, %d pictures in %.2f s\n"
        "             largest main-loop stall %.1f ms while recording (longest "
        "picture hand-over %.1f ms), start %.1f ms, stop %.1f ms\n",
        name, total_cpu / seconds - baseline_rate, total_cpu / seconds,
        st.st_size / seconds * 60 / 1e6, PicturesIn(path), seconds,
        feed.largest_stall_ms, feed.longest_picture_ms,
        Milliseconds(started - start), Milliseconds(stopped - stop));
  }
  return ok ? 0 : 1;
}
