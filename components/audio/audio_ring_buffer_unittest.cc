/*
 * Tests the ring's capacity, its stored range and what a fetch returns, first on one thread from
 * tables of cases and then with a writer and a reader running at once. Buffers supplies the lists,
 * and Sample gives a frame a value that follows from its time and channel, so expected contents
 * are computed, not recorded. A ring case runs its stores in order on a new ring, checks the
 * bounds, then does one fetch and compares it span by span.
 */
#include "components/audio/audio_ring_buffer.h"

#include <atomic>
#include <limits>
#include <thread>
#include <vector>

#include "components/audio/sample_time.h"
#include "gtest/gtest.h"

namespace component {
namespace {

constexpr uint32 kBytesPerFrame = 2;
// Prefills the buffers, so a fetch that writes nothing can be told from one that writes zeros.
constexpr int16 kUntouched = 0x7E7E;

// Every stored frame holds a value derived from its sample time and channel,
// so a fetched frame shows which time it came from.
int16 Sample(int64 time, uint32 channel) {
  // The channel term sets the channels 1000 apart at the same time, so mixed-up channels show.
  return static_cast<int16>(TimeAdd(TimeScale(time, 31), 7 + channel * 1000));
}

// One list over `channels` caller-owned buffers of `frames` frames each.
class Buffers {
 public:
  Buffers(uint32 channels, uint32 frames)
      : samples_(channels, std::vector<int16>(frames, kUntouched)) {
    list_.count = channels;
    for (uint32 c = 0; c < channels; ++c) {
      list_.buffers[c].byte_size = frames * kBytesPerFrame;
      // Points into samples_, whose vectors are not resized afterwards, so the pointers last as
      // long as the object.
      list_.buffers[c].data = samples_[c].data();
    }
  }

  void FillFrom(int64 start_time) {
    for (uint32 c = 0; c < samples_.size(); ++c) {
      for (size_t i = 0; i < samples_[c].size(); ++i)
        samples_[c][i] = Sample(TimeAdd(start_time, static_cast<int64>(i)), c);
    }
  }

  AudioBufferList_t* list() { return &list_; }
  const std::vector<int16>& channel(uint32 c) const { return samples_[c]; }

 private:
  std::vector<std::vector<int16>> samples_;
  AudioBufferList_t list_;
};

TEST(AudioRingBufferTest, CapacityIsThePowerOfTwoAtLeastTheFramesAsked) {
  // Zero frames still give a ring of one, a power of two stays as it is, and one frame more
  // doubles it: 65537 becomes 131072.
  const struct {
    uint32 frames;
    uint32 capacity;
  } kCases[] = {{0, 1},         {1, 1},         {3, 4},
                {48000, 65536}, {65536, 65536}, {65537, 131072}};
  for (const auto& c : kCases) {
    AudioRingBuffer ring;
    ring.Allocate(1, kBytesPerFrame, c.frames);
    EXPECT_EQ(c.capacity, ring.capacity_frames()) << c.frames;
  }
}

struct StoreStep {
  int64 start;
  uint32 frames;  // 0 stores a null list, as a reset does.
  uint32 result;
};

// What a span of the fetched buffer must hold: silence, the sample belonging to its time, or the
// earlier fill because Fetch returned without writing.
enum Kind { kZero, kStored, kKept };

struct Span {
  uint32 frames;
  Kind kind;
};

// The bounds are those after the last store. The spans run from fetch_start and have to add up to
// fetch_frames.
struct RingCase {
  const char* name;
  std::vector<StoreStep> stores;
  int64 bounds_start;
  int64 bounds_end;
  int64 fetch_start;
  uint32 fetch_frames;
  uint32 fetch_result;
  std::vector<Span> expected;
};

// On a fresh ring, whose range ends at 0, a store at kFirst takes the path for going back in time,
// and one ending at kLast slides the range forward.
constexpr int64 kFirst = std::numeric_limits<int64>::min();
constexpr int64 kLast = std::numeric_limits<int64>::max();

// All on a ring of 48000 frames asked, 65536 given.
const RingCase kRingCases[] = {
    {"fresh ring, fetch from 0", {}, 0, 0, 0, 100, 7, {{100, kKept}}},
    {"fresh ring, fetch around 0", {}, 0, 0, -10, 20, 5, {{20, kZero}}},
    {"reset ring, fetch around 0",
     {{1000, 960, 0}, {0, 0, 0}},
     0,
     0,
     -10,
     20,
     5,
     {{20, kZero}}},
    {"store above capacity changes nothing",
     {{0, 1000, 0}, {5000, 65537, 3}},
     0,
     1000,
     0,
     1000,
     0,
     {{1000, kStored}}},
    {"fetch above capacity is refused",
     {{0, 1000, 0}},
     0,
     1000,
     0,
     65537,
     3,
     {{65537, kKept}}},
    {"fetch across the end",
     {{0, 1000, 0}},
     0,
     1000,
     900,
     200,
     0,
     {{100, kStored}, {100, kZero}}},
    {"fetch across the start",
     {{0, 1000, 0}},
     0,
     1000,
     -50,
     100,
     0,
     {{50, kZero}, {50, kStored}}},
    {"fetch starting exactly at the end",
     {{0, 1000, 0}},
     0,
     1000,
     1000,
     100,
     7,
     {{100, kKept}}},
    {"fetch ending exactly at the start",
     {{0, 1000, 0}},
     0,
     1000,
     -100,
     100,
     6,
     {{100, kKept}}},
    {"going back keeps only the new block",
     {{1000, 1000, 0}, {500, 100, 0}},
     500,
     600,
     500,
     200,
     0,
     {{100, kStored}, {100, kZero}}},
    {"going back forgets the old range",
     {{1000, 1000, 0}, {500, 100, 0}},
     500,
     600,
     1000,
     100,
     7,
     {{100, kKept}}},
    // The first store slides [0, 0) forward; all but its own frames are
    // silence, read as one full capacity whose offsets coincide.
    {"first store beyond the capacity",
     {{100000, 960, 0}},
     100000 + 960 - 65536,
     100000 + 960,
     100000 + 960 - 65536,
     65536,
     0,
     {{65536 - 960, kZero}, {960, kStored}}},
    // Times 0 to 4463 leave their bytes in the area where the gap lands.
    {"a gap after the end reads as zeros",
     {{0, 65536, 0}, {70000, 960, 0}},
     70960 - 65536,
     70960,
     65000,
     6000,
     0,
     {{536, kStored}, {4464, kZero}, {960, kStored}, {40, kZero}}},
    {"fetch wrapping around the end of the area",
     {{65000, 1000, 0}},
     66000 - 65536,
     66000,
     65400,
     300,
     0,
     {{300, kStored}}},
    // Sample times come from the peer and may lie at the limits of int64.
    {"a block ending at the largest time",
     {{kLast - 960, 960, 0}},
     kLast - 65536,
     kLast,
     kLast - 960,
     960,
     0,
     {{960, kStored}}},
    {"a block starting at the smallest time",
     {{kFirst, 960, 0}},
     kFirst,
     kFirst + 960,
     kFirst,
     960,
     0,
     {{960, kStored}}},
    {"a fetch past a block at the smallest time",
     {{kFirst, 960, 0}},
     kFirst,
     kFirst + 960,
     kFirst,
     1000,
     0,
     {{960, kStored}, {40, kZero}}},
};

TEST(AudioRingBufferTest, StoreAndFetch) {
  for (const RingCase& c : kRingCases) {
    for (uint32 channels = 1; channels <= 2; ++channels) {
      SCOPED_TRACE(testing::Message() << c.name << ", " << channels << " ch");
      AudioRingBuffer ring;
      ring.Allocate(static_cast<int>(channels), kBytesPerFrame, 48000);
      for (const StoreStep& step : c.stores) {
        Buffers in(channels, step.frames);
        in.FillFrom(step.start);
        EXPECT_EQ(step.result, ring.Store(step.frames ? in.list() : nullptr,
                                          step.frames, step.start));
      }
      int64 start = 0;
      int64 end = 0;
      ASSERT_EQ(0u, ring.GetTimeBounds(&start, &end));
      EXPECT_EQ(c.bounds_start, start);
      EXPECT_EQ(c.bounds_end, end);

      Buffers out(channels, c.fetch_frames);
      EXPECT_EQ(c.fetch_result,
                ring.Fetch(out.list(), c.fetch_frames, c.fetch_start));
      for (uint32 ch = 0; ch < channels; ++ch) {
        uint32 i = 0;
        for (const Span& span : c.expected) {
          for (uint32 n = 0; n < span.frames; ++n, ++i) {
            const int16 want = span.kind == kZero ? 0
                               : span.kind == kKept
                                   ? kUntouched
                                   : Sample(TimeAdd(c.fetch_start, i), ch);
            ASSERT_EQ(want, out.channel(ch)[i]) << "frame " << i;
          }
        }
        // Guards the table itself: spans that add up to too few frames would leave the rest
        // unchecked.
        ASSERT_EQ(c.fetch_frames, i);
      }
    }
  }
}

TEST(AudioRingBufferTest, ClipTimeBoundsNarrowsToTheStoredRange) {
  AudioRingBuffer ring;
  ring.Allocate(1, kBytesPerFrame, 48000);
  Buffers in(1, 1000);
  ASSERT_EQ(0u, ring.Store(in.list(), 1000, 0));
  // For [3000, 4000) the start stays and the end, first cut to 1000, is raised back to 3000. For
  // [-1000, -500) the start moves to 0 and the end follows it.
  const struct {
    int64 start, end, clipped_start, clipped_end;
  } kCases[] = {{-500, 5000, 0, 1000},
                {200, 300, 200, 300},
                {3000, 4000, 3000, 3000},
                {-1000, -500, 0, 0}};
  for (const auto& c : kCases) {
    int64 start = c.start;
    int64 end = c.end;
    EXPECT_EQ(0u, ring.ClipTimeBounds(&start, &end));
    EXPECT_EQ(c.clipped_start, start) << c.start;
    EXPECT_EQ(c.clipped_end, end) << c.start;
  }
}

// One writer storing blocks of varying size with no lock, one reader
// following it. The writer stays half a capacity ahead of the reader through
// a relaxed counter, which orders nothing for the sanitizer, so every wrap
// of the area is a race on the sample bytes that only the suppression
// accepts; the bounds themselves must come out clean.
TEST(AudioRingBufferStressTest, OneWriterOneReader) {
  constexpr uint32 kCapacity = 4096;
  constexpr uint32 kChunk = 240;
  constexpr int64 kTotal = 1 << 20;
  AudioRingBuffer ring;
  ring.Allocate(1, kBytesPerFrame, kCapacity);
  std::atomic<int64> reader_position{0};

  std::thread writer([&] {
    Buffers block(1, 509);
    uint32 frames = 1;
    for (int64 time = 0; time < kTotal; time += frames) {
      // Block sizes lie between 1 and 509 frames and follow from the time, so the sequence repeats
      // from run to run: 1 at time 0, then 7919 % 509 + 1 = 285 at time 1.
      frames = 1 + static_cast<uint32>(time * 7919 % 509);
      // Keeps the block's end within 2048 frames of the reader. Store drops frames older than its
      // end minus 4096, so the reader's next chunk stays stored. A waiting writer is already at
      // least 2048 - 509 = 1539 frames ahead, enough for a chunk of 240, so the two do not block
      // each other.
      while (time + frames - reader_position.load(std::memory_order_relaxed) >
             kCapacity / 2) {
        std::this_thread::yield();
      }
      block.FillFrom(time);
      ring.Store(block.list(), frames, time);
    }
  });

  int mismatches = 0;
  int64 position = 0;
  Buffers out(1, kChunk);
  // Stops 16 frames short of the total, as 4369 chunks make 1048560. The writer's remaining blocks
  // end less than 2048 frames beyond that, so it still finishes and can be joined.
  while (position + kChunk <= kTotal) {
    int64 start;
    int64 end;
    // Fetch would fill a part not stored yet with zeros and still return kOk, so the reader waits
    // until the whole chunk is published.
    if (ring.GetTimeBounds(&start, &end) != 0 || end - position < kChunk) {
      std::this_thread::yield();
      continue;
    }
    if (ring.Fetch(out.list(), kChunk, position) != 0)
      continue;
    // Mismatches are counted, not asserted: an early return would destroy the writer thread
    // unjoined, which ends the program.
    for (uint32 i = 0; i < kChunk; ++i)
      mismatches += out.channel(0)[i] != Sample(position + i, 0);
    position += kChunk;
    // Announced after the copy, because it lets the writer move on towards overwriting these
    // frames.
    reader_position.store(position, std::memory_order_relaxed);
  }
  writer.join();
  EXPECT_EQ(0, mismatches);
}

}  // namespace
}  // namespace component
