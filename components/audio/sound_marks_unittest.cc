#include "components/audio/sound_marks.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "base/test/scoped_test_dir.h"
#include "gtest/gtest.h"

namespace component {
namespace {

constexpr int64 kSecond = 1000000;
constexpr double kHz = 440;

// What a listener recorded from a source that made blocks of |frames| at
// |rate| at the clock times |made| (silence before |source_from|), from the
// block made at |listen_from| on: each block is heard |delay| after it was
// made, and those made from |pause_from| on, |pause| later still.
struct Heard {
  std::vector<int16> samples;
  std::vector<SoundBlockTime> blocks;
};

Heard Hear(double rate,
           size_t frames,
           const std::vector<int64>& made,
           int64 source_from,
           int64 listen_from,
           int64 delay,
           int64 pause_from,
           int64 pause) {
  SoundMarkSource source(kHz, 0.25);
  Heard heard;
  for (int64 time : made) {
    std::vector<int16> block(frames);
    if (time >= source_from)
      source.Fill(block.data(), frames, rate, time);
    if (time < listen_from)
      continue;
    heard.blocks.push_back({heard.samples.size(),
                            time + delay + (time >= pause_from ? pause : 0)});
    heard.samples.insert(heard.samples.end(), block.begin(), block.end());
  }
  return heard;
}

// Blocks one after the other from |start| for |seconds|, each made |late|
// after its due time when |k % every == 0|.
std::vector<int64> Blocks(int64 start,
                          double rate,
                          size_t frames,
                          int seconds,
                          size_t every,
                          int64 late) {
  std::vector<int64> made;
  const double step = frames * 1e6 / rate;
  for (size_t k = 0; k * step < seconds * 1e6; ++k) {
    made.push_back(start + std::llround(k * step) +
                   (every && k % every == 0 ? late : 0));
  }
  return made;
}

TEST(SoundMarksTest, FoundWithTheDelayOfTheBlocksTheyArriveIn) {
  struct Case {
    const char* what;
    double rate;
    size_t frames;
    size_t late_every;
    int64 late;
    // After the first block; the first mark the listener can hear.
    int64 source_from;
    int64 listen_from;
    int64 first_mark;
    int64 pause;
  } cases[] = {
      // The source starts inside a burst and keeps quiet until the next.
      {"phone ticks, 8 kHz", 8000, 160, 0, 0, 200000, 0, 1001, 0},
      // Late blocks still carry their own time's sound.
      {"late ticks", 8000, 160, 7, 13000, 0, 0, 1001, 0},
      // A listener that starts inside a burst hears no start in it.
      {"desktop blocks, 48 kHz", 48000, 512, 0, 0, 0, 900000, 1002, 0},
      // A listener that stalls hears the rest later, whatever the sample
      // count says.
      {"listener stalls", 48000, 512, 0, 0, 0, 0, 1001, 250000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int64 start = 1000 * kSecond + 300000;
    const int64 delay = 87000;
    const int64 pause_from = 1002 * kSecond + 800000;
    const Heard heard =
        Hear(c.rate, c.frames,
             Blocks(start, c.rate, c.frames, 4, c.late_every, c.late),
             start + c.source_from, start + c.listen_from, delay, pause_from,
             c.pause);
    const std::vector<SoundMark> marks =
        FindSoundMarks(heard.samples, c.rate, heard.blocks);
    ASSERT_EQ(static_cast<size_t>(1005 - c.first_mark), marks.size());
    // The first loud sample comes within a quarter of the tone's cycle.
    const double rise = 1e6 / c.rate + 1e6 / kHz / 4;
    for (size_t m = 0; m < marks.size(); ++m) {
      const int64 second = (c.first_mark + static_cast<int64>(m)) * kSecond;
      const int64 expected = delay + (second >= pause_from ? c.pause : 0);
      // A mark due in the time a late block skipped sounds when it comes.
      EXPECT_GE(marks[m].delay_microseconds, expected) << m;
      EXPECT_LE(marks[m].delay_microseconds, expected + c.late + rise) << m;
      EXPECT_EQ(second,
                marks[m].heard_microseconds - marks[m].delay_microseconds);
      EXPECT_NEAR(kHz, marks[m].hz, 5) << m;
    }
  }
}

TEST(SoundMarksTest, NothingInSilenceOrBeforeTheFirstBlock) {
  const std::vector<int16> silence(8000);
  EXPECT_TRUE(FindSoundMarks(silence, 8000, {{0, 0}}).empty());
  const Heard heard =
      Hear(8000, 160, Blocks(5 * kSecond - 300000, 8000, 160, 1, 0, 0), 0, 0, 0,
           0, 0);
  EXPECT_EQ(1u, FindSoundMarks(heard.samples, 8000, heard.blocks).size());
  EXPECT_TRUE(FindSoundMarks(heard.samples, 8000,
                             {{heard.samples.size() - 1, 5 * kSecond}})
                  .empty());
}

// A gap inside a burst (a late block on the way) must not lower its tone,
// and a burst cut short by the end of the sound tells no tone, so is no mark.
TEST(SoundMarksTest, ToneTakenFromWholeCyclesOfWholeBursts) {
  constexpr double kRate = 8000;
  const int64 start = 1000 * kSecond - kSecond / 2;
  std::vector<int16> samples(static_cast<size_t>(2.5 * kRate));
  SoundMarkSource(kHz, 0.25).Fill(samples.data(), samples.size(), kRate, start);
  auto at = [&](double seconds) {
    return samples.begin() + static_cast<ptrdiff_t>(seconds * kRate);
  };
  std::fill(at(0.75), at(0.78), 0);
  std::fill(at(1.55), samples.end(), 0);
  const std::vector<SoundMark> marks =
      FindSoundMarks(samples, kRate, {{0, start}});
  ASSERT_EQ(1u, marks.size());
  EXPECT_LT(marks[0].delay_microseconds, 1000);
  EXPECT_NEAR(kHz, marks[0].hz, 5);
}

TEST(SoundMarksTest, BlockTimesReadBack) {
  base::test::ScopedTestDir dir;
  const std::string path = dir.path() + "/times";
  {
    SoundBlockTimesWriter writer;
    ASSERT_TRUE(writer.Open(path));
    ASSERT_TRUE(writer.Append({0, 12345678901}));
    ASSERT_TRUE(writer.Append({512, -3}));
  }
  std::vector<SoundBlockTime> blocks;
  std::string error;
  ASSERT_TRUE(ReadSoundBlockTimes(path, &blocks, &error)) << error;
  ASSERT_EQ(2u, blocks.size());
  EXPECT_EQ(512u, blocks[1].first_frame);
  EXPECT_EQ(12345678901, blocks[0].first_microseconds);
  EXPECT_EQ(-3, blocks[1].first_microseconds);

  for (const char* bad : {"0 1\n5\n", "7 1\n3 2\n", "x y\n", "1 2 3\n"}) {
    std::ofstream(path) << bad;
    EXPECT_FALSE(ReadSoundBlockTimes(path, &blocks, &error)) << bad;
  }
}

}  // namespace
}  // namespace component
