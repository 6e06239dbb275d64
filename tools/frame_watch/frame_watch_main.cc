// lumora-frame-watch: watches the host's frame file for some seconds and
// prints how many new pictures the host wrote into it per second and, from
// the capture time the synthetic camera stamps into each picture, how long
// they took from the phone's camera to the file (median and 99th
// percentile). Phone and host must share the machine's monotonic clock.
// Exits 1 when the frame file cannot be read.
//
// usage: lumora-frame-watch [--seconds S]

#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "base/time.h"
#include "components/video/frame_file.h"
#include "platform/avcapture/synthetic_camera.h"
#include "platform/runtime_dir/runtime_dir.h"

namespace {

// Often enough that the time a picture is first seen is its arrival within
// a millisecond.
constexpr long kPollNanoseconds = 500 * 1000;

int64_t NowMicroseconds() {
  return base::TimeTicks::Now().microseconds();
}

double Percentile(std::vector<double> values, double fraction) {
  std::sort(values.begin(), values.end());
  const size_t index = static_cast<size_t>(fraction * (values.size() - 1));
  return values[index];
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 5;
  if (argc == 3 && !std::strcmp(argv[1], "--seconds")) {
    seconds = std::atof(argv[2]);
  } else if (argc != 1) {
    std::fprintf(stderr, "usage: lumora-frame-watch [--seconds S]\n");
    return 2;
  }
  const std::string path = runtime_dir::Get() + "/" +
                           component::kShmemNamePrefix +
                           component::kVDigShmemName;
  struct stat info;
  const int fd = runtime_dir::OpenPrivateFile(path, O_RDONLY, &info);
  void* file = fd < 0 || info.st_size <
                             static_cast<off_t>(component::kFramePictureOffset)
                   ? MAP_FAILED
                   : mmap(nullptr, static_cast<size_t>(info.st_size), PROT_READ,
                          MAP_SHARED, fd, 0);
  if (file == MAP_FAILED) {
    std::fprintf(stderr, "lumora-frame-watch: cannot read %s\n", path.c_str());
    return 1;
  }
  const auto* bytes = static_cast<const uint8_t*>(file);
  const size_t length = static_cast<size_t>(info.st_size);

  // The host writes while this reads, so a stamp counts only once two
  // reads in a row agree; it arrived at the first of them.
  std::vector<double> latencies_ms;
  std::optional<uint16_t> counted;
  std::optional<uint16_t> candidate;
  int64_t candidate_seen = 0;
  const int64_t end = NowMicroseconds() + static_cast<int64_t>(seconds * 1e6);
  int64_t now;
  while ((now = NowMicroseconds()) < end) {
    const auto width = static_cast<int>(
        component::ReadFrameWord(bytes, component::kFrameWidthOffset));
    const auto height = static_cast<int>(
        component::ReadFrameWord(bytes, component::kFrameHeightOffset));
    uint16_t stamp = 0;
    const bool fits =
        width > 0 && height > 0 && width <= 4096 && height <= 4096 &&
        component::kFramePictureOffset +
                static_cast<size_t>(width) * static_cast<size_t>(height) * 2 <=
            length;
    if (fits && avcapture::ReadCaptureTime(
                    bytes + component::kFramePictureOffset, width, height,
                    static_cast<size_t>(width) * 2, &stamp)) {
      if (stamp == candidate && stamp != counted) {
        // The stamp drops the capture time's fraction of a millisecond,
        // half a millisecond on average.
        latencies_ms.push_back(
            avcapture::StampAge(stamp, candidate_seen / 1000) +
            candidate_seen % 1000 / 1000.0 - 0.5);
        counted = stamp;
      }
      if (stamp != candidate) {
        candidate = stamp;
        candidate_seen = now;
      }
    }
    const timespec pause = {0, kPollNanoseconds};
    nanosleep(&pause, nullptr);
  }
  munmap(file, length);
  close(fd);

  std::printf("%zu new pictures in %.2f s: %.1f per second\n",
              latencies_ms.size(), seconds, latencies_ms.size() / seconds);
  if (latencies_ms.empty()) {
    std::printf("latency: no stamped pictures seen\n");
  } else {
    std::printf(
        "latency from the camera: median %.1f ms, 99th percentile "
        "%.1f ms\n",
        Percentile(latencies_ms, 0.5), Percentile(latencies_ms, 0.99));
  }
  return 0;
}
