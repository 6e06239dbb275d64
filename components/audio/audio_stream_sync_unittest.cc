#include "components/audio/audio_stream_sync.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace component {
namespace {

// Every stored frame holds its own sample time (modulo 2^15), so a read
// shows where it came from.
class Ring {
 public:
  Ring() { ring_.Allocate(1, 2, 8000); }

  // Stores the frames [from, to).
  void Store(int64 from, int64 to) {
    std::vector<int16> frames;
    for (int64 t = from; t < to; ++t)
      frames.push_back(static_cast<int16>(t & 0x7fff));
    AudioBufferList_t list = {
        1, {{static_cast<uint32>(frames.size() * 2), frames.data()}}};
    ASSERT_EQ(AudioRingBuffer::kOk,
              ring_.Store(&list, static_cast<uint32>(frames.size()), from));
  }

  AudioRingBuffer* get() { return &ring_; }

 private:
  AudioRingBuffer ring_;
};

// The first frame of a block, or -1 for silence.
int First(const std::vector<int16>& block) {
  for (int16 s : block) {
    if (s != 0)
      return block[0];
  }
  return -1;
}

TEST(PacketDropPolicyTest, BacklogAndAge) {
  const PacketDropPolicy kPhone = {10, 4, 50000};
  const PacketDropPolicy kHost = {8, 3, 60000};
  const struct {
    const char* name;
    PacketDropPolicy policy;
    // Packets queued before the first pop, each popped at once.
    int queued;
    // 'd' dropped, 'p' played, per pop.
    const char* decisions;
  } kCases[] = {
      {"phone, 12 queued: dropped until a pop leaves exactly 4", kPhone, 12,
       "dddddddd pppp"},
      {"phone, 10 queued: under the backlog", kPhone, 10, "pppppppppp"},
      {"phone, 11 queued", kPhone, 11, "ddddddd pppp"},
      {"host, 12 queued: dropped until a pop leaves exactly 3", kHost, 12,
       "ddddddddd ppp"},
      {"host, 8 queued", kHost, 8, "pppppppp"},
  };
  for (const auto& c : kCases) {
    std::string decisions;
    bool drop_mode = false;
    bool was_dropping = true;
    for (int left = c.queued - 1; left >= 0; --left) {
      const bool drop = ShouldDropPacket(c.policy, left, 0, &drop_mode);
      if (was_dropping && !drop && !decisions.empty())
        decisions += ' ';
      was_dropping = drop;
      decisions += drop ? 'd' : 'p';
    }
    EXPECT_EQ(c.decisions, decisions) << c.name;
  }

  const struct {
    PacketDropPolicy policy;
    int64 age;
    bool drop;
  } kAges[] = {
      {kPhone, 0, false},    {kPhone, 40000, false}, {kPhone, 50000, false},
      {kPhone, 50001, true}, {kPhone, 60000, true},  {kHost, 60000, false},
      {kHost, 60001, true},
  };
  for (const auto& a : kAges) {
    bool drop_mode = false;
    EXPECT_EQ(a.drop, ShouldDropPacket(a.policy, 0, a.age, &drop_mode))
        << a.age;
    EXPECT_FALSE(drop_mode);
  }
}

class PlaybackCursorTest : public testing::Test {
 protected:
  // Renders 160 frames at device time |time|.
  int Render(int64 time) {
    std::vector<int16> block(160, 0);
    cursor_.Render(ring_.get(), block.data(), 160, time);
    for (size_t i = 1; i < block.size() && First(block) >= 0; ++i)
      EXPECT_EQ(static_cast<int16>(block[0] + i), block[i]);
    return First(block);
  }

  Ring ring_;
  PlaybackCursor cursor_{800, 1600};
};

TEST_F(PlaybackCursorTest, LocksOn800FramesBehindTheNewest) {
  ring_.Store(1, 701);
  EXPECT_EQ(-1, Render(5000));
  ring_.Store(701, 1001);
  // 1000 stored: the lock is at 1001 - 800 on the device's time 5160.
  EXPECT_EQ(201, Render(5160));
  EXPECT_EQ(361, Render(5320));
  // 40 device frames went by unseen: the ring skips them too.
  EXPECT_EQ(561, Render(5520));
}

TEST_F(PlaybackCursorTest, LocksAnewWhenFarBehindDryOrTimeGoesBack) {
  ring_.Store(1, 1001);
  ASSERT_EQ(201, Render(0));
  // The newest frame is 1601 ahead of the read position: silence, and the
  // next callback locks on 800 behind it again.
  ring_.Store(1001, 1962);
  EXPECT_EQ(-1, Render(160));
  EXPECT_EQ(1162, Render(320));
  // The device's clock goes back: silence, and the position is cleared, so
  // the lock may go back to 1162.
  EXPECT_EQ(-1, Render(100));
  EXPECT_EQ(1162, Render(260));
  // So does an empty ring.
  ring_.get()->Store(nullptr, 0, 0);
  EXPECT_EQ(-1, Render(420));
  ring_.Store(1, 1001);
  EXPECT_EQ(201, Render(580));
}

TEST_F(PlaybackCursorTest, AfterTimeStampsJumpBackWaitsForTheOldPosition) {
  ring_.Store(1, 1001);
  ASSERT_EQ(201, Render(0));
  // The store empties the ring down to the new block, beneath the read
  // position, which never moves back: silence until the ring's end lies 800
  // beyond it.
  ring_.Store(100, 300);
  EXPECT_EQ(-1, Render(160));
  ring_.Store(300, 1160);
  EXPECT_EQ(-1, Render(320));
  ring_.Store(1160, 1161);
  EXPECT_EQ(361, Render(480));
}

TEST(CaptureCursorTest, CutsBlocksCloseBehindTheNewest) {
  Ring ring;
  CaptureCursor cursor(160, 640);
  std::vector<int16> block(160);
  int64 time = -1;
  auto read = [&] { return cursor.Read(ring.get(), block.data(), &time); };

  EXPECT_EQ(CaptureCursor::kWait, read());
  ring.Store(1, 101);
  EXPECT_EQ(CaptureCursor::kWait, read());
  ring.Store(101, 201);
  ASSERT_EQ(CaptureCursor::kBlock, read());
  EXPECT_EQ(41, time);
  EXPECT_EQ(41, block[0]);
  EXPECT_EQ(200, block[159]);
  EXPECT_EQ(CaptureCursor::kWait, read());
  ring.Store(201, 361);
  ASSERT_EQ(CaptureCursor::kBlock, read());
  EXPECT_EQ(201, time);

  // More than 640 frames behind: start over one block behind the newest.
  ring.Store(361, 1362);
  EXPECT_EQ(CaptureCursor::kAgain, read());
  ASSERT_EQ(CaptureCursor::kBlock, read());
  EXPECT_EQ(1202, time);
  EXPECT_EQ(1202, block[0]);

  // The recorder's time starts over: blocks come from the new time at once,
  // not after the old position has been reached again.
  ring.Store(0, 200);
  ASSERT_EQ(CaptureCursor::kBlock, read());
  EXPECT_EQ(40, time);
  EXPECT_EQ(40, block[0]);
}

// 20 ms packets of an 8 kHz stream, read at |received| microseconds each.
class Reads {
 public:
  // |count| packets from sample time |stamp| on, the first read at
  // |received|, the next each |spacing| microseconds later.
  Reads& Add(int64 stamp, int count, int64 received, int64 spacing) {
    for (int i = 0; i < count; ++i)
      packets_.push_back({stamp + i * 160, received + i * spacing});
    return *this;
  }
  // The decisions, run-length coded: "10k 150d 3k".
  std::string Through(LateSoundFilter* filter) const {
    std::string runs;
    char last = 0;
    int run = 0;
    for (const Packet& p : packets_) {
      const char decision = filter->Keep(p.stamp, p.received) ? 'k' : 'd';
      if (decision != last && run > 0) {
        runs += std::to_string(run) + last + ' ';
        run = 0;
      }
      last = decision;
      ++run;
    }
    return runs + std::to_string(run) + last;
  }

 private:
  struct Packet {
    int64 stamp;
    int64 received;
  };
  std::vector<Packet> packets_;
};

TEST(LateSoundFilterTest, DropsSoundReadLongAfterTheQuickest) {
  constexpr int64 kMs = 1000;
  constexpr int64 kPacket = 20 * kMs;
  // Sample time 0 is read 5 ms after the reading clock's 1000 s.
  constexpr int64 kStart = 1000000 * kMs + 5 * kMs;
  const struct {
    const char* name;
    Reads reads;
    const char* decisions;
  } kCases[] = {
      {"a steady stream with jitter up to the bound",
       Reads()
           .Add(0, 5, kStart, kPacket)
           .Add(800, 1, kStart + 5 * kPacket + 200 * kMs, 0)
           .Add(960, 1, kStart + 6 * kPacket + 200 * kMs + 1, 0)
           .Add(1120, 3, kStart + 7 * kPacket, kPacket),
       "6k 1d 3k"},
      {"a phone that stopped reading 60 s: the backlog its buffers held, "
       "then the host's queued 200 ms (its oldest packet just too late), "
       "then live sound",
       Reads()
           .Add(0, 50, kStart, kPacket)
           .Add(8000, 400, kStart + 61000 * kMs, 10)
           .Add(486400, 10, kStart + 61005 * kMs, 0)
           .Add(488000, 10, kStart + 61020 * kMs, kPacket),
       "50k 401d 19k"},
      {"a backlog read slowly over 2 s, its sound spanning less than 1 s",
       Reads()
           .Add(0, 50, kStart, kPacket)
           .Add(8000, 40, kStart + 10000 * kMs, 50 * kMs)
           .Add(96000, 5, kStart + 12000 * kMs, kPacket),
       "50k 40d 5k"},
      {"time stamps that start over, read at the pace of real time",
       Reads()
           .Add(800000, 50, kStart, kPacket)
           .Add(0, 60, kStart + 50 * kPacket, kPacket),
       "50k 50d 10k"},
      {"a sender's clock 0.1 % slower than the reader's, for an hour",
       Reads().Add(0, 180000, kStart, kPacket + kPacket / 1000), "180000k"},
  };
  for (const auto& c : kCases) {
    LateSoundFilter filter(8000, 200 * kMs, 1000 * kMs);
    EXPECT_EQ(c.decisions, c.reads.Through(&filter)) << c.name;
  }
}

TEST(LateSoundFilterTest, ResetForgetsTheStream) {
  LateSoundFilter filter(8000, 200000, 1000000);
  EXPECT_TRUE(filter.Keep(8000, 1000000));
  EXPECT_FALSE(filter.Keep(0, 1000000));
  filter.Reset();
  EXPECT_TRUE(filter.Keep(0, 1000000));
  EXPECT_TRUE(filter.Keep(160, 1020000));
}

}  // namespace
}  // namespace component
