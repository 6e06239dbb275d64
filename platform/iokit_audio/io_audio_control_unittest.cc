/*
 * Checks which values reach a control's handler and which value the control keeps afterwards. The
 * controls are not added to an engine, so setValue calls the handler directly on the test's thread
 * and the results can be read at once.
 */
#include "platform/iokit_audio/io_audio_control.h"

#include <vector>

#include "gtest/gtest.h"
#include "platform/iokit_audio/io_service.h"

namespace iokit {
namespace {

struct Change {
  SInt32 oldValue;
  SInt32 newValue;
};

// The handler is a plain function pointer without captures, so it records its calls and takes its
// answer through globals, which the fixture resets before each test.
std::vector<Change> g_changes;
IOReturn g_answer = kIOReturnSuccess;

IOReturn RecordChange(IOService*,
                      IOAudioControl*,
                      SInt32 oldValue,
                      SInt32 newValue) {
  g_changes.push_back({oldValue, newValue});
  return g_answer;
}

class AudioControlTest : public testing::Test {
 protected:
  AudioControlTest() {
    g_changes.clear();
    g_answer = kIOReturnSuccess;
  }
};

TEST_F(AudioControlTest, LevelValuesOutsideTheRangeNeverReachTheHandler) {
  // The minimum is -21.5 dB in 16.16 fixed point: 21 * 65536 + 32768 = 1409024, negated.
  IOAudioLevelControl* control = IOAudioLevelControl::createVolumeControl(
      65535, 0, 65535, -(21 * 65536 + 32768), 0, 1, "Left", 1,
      kIOAudioControlUsageOutput);
  ASSERT_TRUE(control);
  control->setValueChangeHandler(RecordChange, nullptr);

  const struct {
    SInt32 value;
    IOReturn result;
    SInt32 kept;
  } kCases[] = {
      {-1, kIOReturnBadArgument, 65535},
      {65536, kIOReturnBadArgument, 65535},
      {32767, kIOReturnSuccess, 32767},
      {32767, kIOReturnSuccess, 32767},  // unchanged: no handler call
      {0, kIOReturnSuccess, 0},
  };
  // The cases share one control and depend on their order: each refused or repeated value must
  // leave what the case before it set.
  for (const auto& c : kCases) {
    EXPECT_EQ(control->setValue(c.value), c.result) << c.value;
    EXPECT_EQ(control->getIntValue(), c.kept) << c.value;
  }
  // Five calls make two changes, 65535 to 32767 and 32767 to 0.
  ASSERT_EQ(g_changes.size(), 2u);
  EXPECT_EQ(g_changes[0].oldValue, 65535);
  EXPECT_EQ(g_changes[0].newValue, 32767);
  EXPECT_EQ(g_changes[1].newValue, 0);
  control->release();
}

TEST_F(AudioControlTest, RefusedChangeKeepsTheValue) {
  IOAudioToggleControl* mute = IOAudioToggleControl::createMuteControl(
      false, 0, "All Channels", 0, kIOAudioControlUsageInput);
  ASSERT_TRUE(mute);
  mute->setValueChangeHandler(RecordChange, nullptr);
  g_answer = kIOReturnError;
  EXPECT_EQ(mute->setValue(1), kIOReturnError);
  EXPECT_EQ(mute->getIntValue(), 0);
  // 70000 fails the range check before the handler is asked, so the count below stays at the one
  // call made for the value 1.
  EXPECT_EQ(mute->setValue(70000), kIOReturnBadArgument);
  EXPECT_EQ(g_changes.size(), 1u);
  mute->release();
}

}  // namespace
}  // namespace iokit
