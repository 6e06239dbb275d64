/*
 * Tests time bases against a clock the test moves by hand, so elapsed time is exact and nothing
 * sleeps. The fixture's clock reads now_, in nanoseconds, and each test advances it between calls
 * to check rates, value round trips, 32-bit wrapping and null time bases. Scale conversion needs
 * no clock and is tested without the fixture.
 */
#include "platform/toolbox/time_base.h"

#include <cstdint>

#include "gtest/gtest.h"
#include "platform/toolbox/fixed_point.h"

namespace toolbox {
namespace {

class TimeBaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set before NewTimeBase, which reads the clock for its anchor. The lambda holds this, so
    // TearDown removes it before the fixture goes away.
    SetClockForTesting([this] { return now_; });
    time_base_ = NewTimeBase();
  }
  void TearDown() override {
    DisposeTimeBase(time_base_);
    SetClockForTesting(nullptr);
  }

  int64_t now_ = 1000;
  TimeBase time_base_ = nullptr;
};

TEST_F(TimeBaseTest, RunsAtItsRate) {
  now_ += 1000000000;
  EXPECT_EQ(GetTimeBaseTime(time_base_, 2997, nullptr), 0);  // stopped
  SetTimeBaseRate(time_base_, kFixedOne);
  EXPECT_EQ(GetTimeBaseRate(time_base_), kFixedOne);
  now_ += 1000000000;
  EXPECT_EQ(GetTimeBaseTime(time_base_, 2997, nullptr), 2997);
  SetTimeBaseRate(time_base_, 2 * kFixedOne);
  now_ += 500000000;
  TimeRecord record;
  // One second at rate 1 plus half a second at rate 2 makes 2 seconds, or 1200 units at 600 per
  // second.
  EXPECT_EQ(GetTimeBaseTime(time_base_, 600, &record), 1200);
  EXPECT_EQ(record.value, 1200);
  EXPECT_EQ(record.scale, 600);
  EXPECT_EQ(record.base, time_base_);
  SetTimeBaseRate(time_base_, 0);
  now_ += 1000000000;
  EXPECT_EQ(GetTimeBaseTime(time_base_, 600, nullptr), 1200);
}

TEST_F(TimeBaseTest, ValuesReadBackExactly) {
  // Value 1 at scale 2997 is about 333667.0003 ns. Stored rounded up as 333668 it reads back as 1;
  // 333667 would read back as 0.
  for (TimeValue value : {1, 100, 2997, 123457, 0x7FFFFF00}) {
    SetTimeBaseValue(time_base_, value, 2997);
    EXPECT_EQ(GetTimeBaseTime(time_base_, 2997, nullptr), value);
  }
}

TEST_F(TimeBaseTest, TimeBeyond32BitsWrapsTheAnswerOnly) {
  SetTimeBaseValue(time_base_, 0x7FFFFFFF, 2997);
  SetTimeBaseRate(time_base_, kFixedOne);
  now_ += 1000000000;
  TimeRecord record;
  TimeValue value = GetTimeBaseTime(time_base_, 2997, &record);
  EXPECT_EQ(record.value, int64_t{0x7FFFFFFF} + 2997);
  // 0x7FFFFFFF + 2997 equals 0x80000000 + 2996, so the 32-bit answer turns negative while the
  // record keeps the full value.
  EXPECT_EQ(value, static_cast<TimeValue>(0x80000000u + 2996));
}

TEST_F(TimeBaseTest, NullTimeBaseIsStoppedAtZero) {
  EXPECT_EQ(GetTimeBaseRate(nullptr), 0);
  // Starts with other values in each field, so the checks show that all three are overwritten.
  TimeRecord record{5, 1, time_base_};
  EXPECT_EQ(GetTimeBaseTime(nullptr, 2997, &record), 0);
  EXPECT_EQ(record.value, 0);
  EXPECT_EQ(record.scale, 2997);
  EXPECT_EQ(record.base, nullptr);
  SetTimeBaseRate(nullptr, kFixedOne);
  SetTimeBaseValue(nullptr, 1, 1);
}

TEST(ConvertTimeScaleTest, RoundsDown) {
  // -100 * 1000 / 2997 is about -33.37 and rounds down to -34, where plain integer division would
  // give -33.
  struct Case {
    int64_t value;
    TimeScale from, to;
    int64_t converted;
  } cases[] = {
      {2997, 2997, 600, 600},
      {100, 2997, 1000, 33},
      {-100, 2997, 1000, -34},
      {int64_t{1} << 40, 2997, 2997, int64_t{1} << 40},
  };
  for (const Case& c : cases) {
    TimeRecord record{c.value, c.from, nullptr};
    ConvertTimeScale(&record, c.to);
    EXPECT_EQ(record.value, c.converted);
    EXPECT_EQ(record.scale, c.to);
  }
}

}  // namespace
}  // namespace toolbox
