// Time marks carried in sound, so that a tool can tell how long sound took
// from where it was made to where it was heard on one machine (the demo's
// sound delays). A source fills each block it makes from the monotonic
// clock time of the block's first sample, so that bursts of a tone start on
// every whole second of that clock however late or irregular its blocks are.
// A listener notes the clock time of the first frame of each block it gets
// (SoundBlockTimesWriter) beside its recording, and FindSoundMarks finds the
// bursts' starts in the recording and times them by those blocks, never by
// counting samples, since a real-time path may skip or repeat blocks.
// Not thread-safe; each object belongs to one thread at a time.
#ifndef COMPONENTS_AUDIO_SOUND_MARKS_H_
#define COMPONENTS_AUDIO_SOUND_MARKS_H_

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "base/basictypes.h"

namespace component {

// A burst starts every period and sounds for the first part of it; the quiet
// rest lets its start be found. Delays are told apart only up to a period.
constexpr int64 kSoundMarkPeriodMicroseconds = 1000000;
constexpr int64 kSoundMarkBurstMicroseconds = 600000;

// Makes the marks: bursts of a |hz| tone at |amplitude| of full scale, each
// starting at its zero phase. The sound starts with the first whole burst
// after the first block, so that a listener never takes the start of a cut
// burst for a mark.
class SoundMarkSource {
 public:
  SoundMarkSource(double hz, double amplitude);

  // Fills |frames| samples at |rate|, the first taken at
  // |first_microseconds| of the monotonic clock.
  void Fill(int16* samples,
            size_t frames,
            double rate,
            int64 first_microseconds);

 private:
  const double hz_;
  const double amplitude_;
  // The clock time before which no burst sounds.
  std::optional<int64> start_microseconds_;
};

// A block of a recording: the index of its first frame in the recording and
// the clock time at which that frame was taken or played.
struct SoundBlockTime {
  uint64 first_frame;
  int64 first_microseconds;
};

// A text file of block times, a line "FRAME MICROSECONDS" for each block.
class SoundBlockTimesWriter {
 public:
  SoundBlockTimesWriter() = default;
  ~SoundBlockTimesWriter();
  SoundBlockTimesWriter(const SoundBlockTimesWriter&) = delete;
  SoundBlockTimesWriter& operator=(const SoundBlockTimesWriter&) = delete;

  // Creates or truncates |path|.
  bool Open(const std::string& path);
  // False when not open or on a write error.
  bool Append(const SoundBlockTime& block);
  void Close();
  bool is_open() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// The blocks of such a file. False, with the reason in |error|, for a line
// that is not two numbers or frames that go backwards.
bool ReadSoundBlockTimes(const std::string& path,
                         std::vector<SoundBlockTime>* blocks,
                         std::string* error);

struct SoundMark {
  // The clock time of the burst's first loud sample, and how long after the
  // whole second it marks that was.
  int64 heard_microseconds;
  int64 delay_microseconds;
  // The tone's frequency over the burst's middle.
  double hz;
};

// The bursts that start in |samples| (mono at |rate|) after at least half
// the quiet between two bursts, timed by |blocks| (in the order of their
// frames); loud is a quarter of the loudest sample. A start before the first
// block, or of a burst too short to tell its tone, is not counted.
std::vector<SoundMark> FindSoundMarks(
    const std::vector<int16>& samples,
    double rate,
    const std::vector<SoundBlockTime>& blocks);

}  // namespace component

#endif  // COMPONENTS_AUDIO_SOUND_MARKS_H_
