#include "components/audio/sound_marks.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <numbers>
#include <optional>

namespace component {

namespace {

constexpr double kMicrosecondsPerSecond = 1e6;
// Ramps of the resamplers and codecs on the way shorten the quiet a little.
constexpr int64 kQuietMicroseconds =
    (kSoundMarkPeriodMicroseconds - kSoundMarkBurstMicroseconds) / 2;

int64 PositiveModulo(int64 value, int64 divisor) {
  const int64 rest = value % divisor;
  return rest < 0 ? rest + divisor : rest;
}

// The tone's frequency in samples[from, end) from the times between swings
// from below -swing to above +swing, so that noise around zero does not
// count, leaving out cycles far from the median, so that a gap or a jump in
// the sound (a late block) does not shift it; 0 when fewer than
// kMinimumCycles cycles were heard.
constexpr size_t kMinimumCycles = 8;

double ToneFrequency(const std::vector<int16>& samples,
                     size_t from,
                     size_t end,
                     int swing,
                     double rate) {
  std::vector<size_t> periods;
  std::optional<size_t> last_rise;
  bool low = false;
  for (size_t i = from; i < end; ++i) {
    if (samples[i] < -swing) {
      low = true;
    } else if (low && samples[i] > swing) {
      low = false;
      if (last_rise)
        periods.push_back(i - *last_rise);
      last_rise = i;
    }
  }
  if (periods.size() < kMinimumCycles)
    return 0;
  std::vector<size_t> sorted = periods;
  const auto middle = sorted.begin() + sorted.size() / 2;
  std::nth_element(sorted.begin(), middle, sorted.end());
  // The cycles near the median, averaged for a frequency finer than whole
  // samples.
  const size_t median = *middle;
  size_t cycles = 0, total = 0;
  for (size_t period : periods) {
    if (period * 4 >= median * 3 && period * 4 <= median * 5) {
      ++cycles;
      total += period;
    }
  }
  return rate * static_cast<double>(cycles) / static_cast<double>(total);
}

}  // namespace

SoundMarkSource::SoundMarkSource(double hz, double amplitude)
    : hz_(hz), amplitude_(amplitude) {}

void SoundMarkSource::Fill(int16* samples,
                           size_t frames,
                           double rate,
                           int64 first_microseconds) {
  if (!start_microseconds_) {
    const int64 into_period =
        PositiveModulo(first_microseconds, kSoundMarkPeriodMicroseconds);
    start_microseconds_ =
        first_microseconds +
        (into_period == 0 ? 0 : kSoundMarkPeriodMicroseconds - into_period);
  }
  for (size_t i = 0; i < frames; ++i) {
    const double time = static_cast<double>(first_microseconds) +
                        static_cast<double>(i) * kMicrosecondsPerSecond / rate;
    const double in_period =
        std::fmod(time, static_cast<double>(kSoundMarkPeriodMicroseconds));
    samples[i] = time >= static_cast<double>(*start_microseconds_) &&
                         in_period < kSoundMarkBurstMicroseconds
                     ? static_cast<int16>(std::lround(
                           amplitude_ * 32767 *
                           std::sin(2 * std::numbers::pi * hz_ * in_period /
                                    kMicrosecondsPerSecond)))
                     : 0;
  }
}

SoundBlockTimesWriter::~SoundBlockTimesWriter() {
  Close();
}

bool SoundBlockTimesWriter::Open(const std::string& path) {
  Close();
  fd_ = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  return fd_ >= 0;
}

bool SoundBlockTimesWriter::Append(const SoundBlockTime& block) {
  if (!is_open())
    return false;
  char line[64];
  const int length =
      std::snprintf(line, sizeof(line), "%" PRIu64 " %" PRId64 "\n",
                    block.first_frame, block.first_microseconds);
  // One write per line, so that a reader never sees half of one unless the
  // disk is full.
  ssize_t written;
  do {
    written = write(fd_, line, static_cast<size_t>(length));
  } while (written < 0 && errno == EINTR);
  return written == length;
}

void SoundBlockTimesWriter::Close() {
  if (fd_ >= 0)
    close(fd_);
  fd_ = -1;
}

bool ReadSoundBlockTimes(const std::string& path,
                         std::vector<SoundBlockTime>* blocks,
                         std::string* error) {
  std::ifstream in(path);
  if (!in) {
    *error = "cannot open " + path;
    return false;
  }
  std::vector<SoundBlockTime> read;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    SoundBlockTime block;
    char* end = nullptr;
    block.first_frame = std::strtoull(line.c_str(), &end, 10);
    const char* rest = end;
    block.first_microseconds = std::strtoll(rest, &end, 10);
    if (end == rest || *end != '\0' ||
        (!read.empty() && block.first_frame < read.back().first_frame)) {
      *error = path + ":" + std::to_string(number) + ": not a block time";
      return false;
    }
    read.push_back(block);
  }
  *blocks = std::move(read);
  return true;
}

std::vector<SoundMark> FindSoundMarks(
    const std::vector<int16>& samples,
    double rate,
    const std::vector<SoundBlockTime>& blocks) {
  std::vector<SoundMark> marks;
  int peak = 0;
  for (int16 sample : samples)
    peak = std::max(peak, std::abs(static_cast<int>(sample)));
  const int loud = peak / 4;
  if (loud == 0 || blocks.empty())
    return marks;
  const auto quiet = static_cast<size_t>(
      static_cast<double>(kQuietMicroseconds) * rate / kMicrosecondsPerSecond);
  const auto burst =
      static_cast<size_t>(static_cast<double>(kSoundMarkBurstMicroseconds) *
                          rate / kMicrosecondsPerSecond);
  // Quiet since the start counts as quiet before a first burst.
  bool loud_yet = false;
  size_t last_loud = 0;
  for (size_t i = 0; i < samples.size(); ++i) {
    if (std::abs(static_cast<int>(samples[i])) < loud)
      continue;
    const bool starts = loud_yet ? i - last_loud > quiet : i >= quiet;
    loud_yet = true;
    last_loud = i;
    if (!starts)
      continue;
    // The block the start lies in: the last one that begins at or before it.
    const auto block =
        std::upper_bound(blocks.begin(), blocks.end(), i,
                         [](size_t frame, const SoundBlockTime& b) {
                           return frame < b.first_frame;
                         });
    if (block == blocks.begin())
      continue;
    const SoundBlockTime& in = *(block - 1);
    const int64 heard = in.first_microseconds +
                        std::llround(static_cast<double>(i - in.first_frame) *
                                     kMicrosecondsPerSecond / rate);
    // The tone's middle part: the start and the end may be ramped. A burst
    // cut short by the end of the sound or of the recording tells no tone.
    const size_t from = std::min(samples.size(), i + burst / 6);
    const size_t end = std::min(samples.size(), i + burst * 5 / 6);
    const double hz = ToneFrequency(samples, from, end, loud / 2, rate);
    if (hz > 0) {
      marks.push_back(
          {heard, PositiveModulo(heard, kSoundMarkPeriodMicroseconds), hz});
    }
  }
  return marks;
}

}  // namespace component
