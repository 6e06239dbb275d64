/*
 * Runs a table of frame counts through the time code conversion and compares the four parts of
 * each result. Hours count from 1, so frame 0 reads 1:00:00:00.
 */
#include "KestovaVDig/Sources/KestovaVDig.h"

#include "gtest/gtest.h"

namespace {

using toolbox::TimeCodeDef;
using toolbox::TimeCodeRecord;

TEST(TimeCodeTest, ForFrame) {
  // Ten drop-frame minutes hold 600 * 30 - 18 = 17982 frames. Frame 1800 opens minute 1, where
  // numbers 0 and 1 are skipped, so it reads frame 2.
  const TimeCodeDef kDropFrame30 = {toolbox::tcDropFrame | toolbox::tc24HourMax,
                                    2997, 100, 30};
  const TimeCodeDef kPlain15 = {toolbox::tc24HourMax, 2997, 200, 15};
  // Without the 24-hour flag, a full day reads hour 25 instead of 1.
  const TimeCodeDef kNoWrap15 = {0, 2997, 200, 15};
  struct Case {
    const TimeCodeDef& definition;
    uint64_t frames;
    TimeCodeRecord expected;
  } cases[] = {
      {kDropFrame30, 0, {1, 0, 0, 0}},
      {kDropFrame30, 1799, {1, 0, 59, 29}},
      {kDropFrame30, 1800, {1, 1, 0, 2}},
      {kDropFrame30, 17981, {1, 9, 59, 29}},
      {kDropFrame30, 17982, {1, 10, 0, 0}},
      {kDropFrame30, 17982 * 6 * 24, {1, 0, 0, 0}},  // 24 hours later
      {kPlain15, 900, {1, 1, 0, 0}},
      {kPlain15, 15 * 3600 * 24 - 1, {24, 59, 59, 14}},
      {kPlain15, 15 * 3600 * 24, {1, 0, 0, 0}},
      {kNoWrap15, 15 * 3600 * 24, {25, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    TimeCodeRecord code = KestovaVDigTimeCodeForFrame(c.frames, c.definition);
    EXPECT_EQ(code.hours, c.expected.hours) << c.frames;
    EXPECT_EQ(code.minutes, c.expected.minutes) << c.frames;
    EXPECT_EQ(code.seconds, c.expected.seconds) << c.frames;
    EXPECT_EQ(code.frames, c.expected.frames) << c.frames;
  }
}

}  // namespace
