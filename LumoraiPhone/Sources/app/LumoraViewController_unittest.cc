#include "LumoraiPhone/Sources/app/LumoraViewController.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "LumoraiPhone/Sources/app/camera_screen_test_fixture.h"

namespace phone {
namespace {

using test::CameraScreenTest;

TEST(RecordingIndicatorTest, ShowsWholeSecondsAsHoursMinutesSeconds) {
  const struct {
    double seconds;
    const char* text;
  } kCases[] = {
      {0, "00:00:00"},      {59.99, "00:00:59"}, {60, "00:01:00"},
      {3725.9, "01:02:05"}, {36000, "10:00:00"},
  };
  RecordingIndicator indicator({0, 0, 90, 24});
  for (const auto& c : kCases) {
    indicator.setRecordTime(c.seconds);
    EXPECT_EQ(c.text, indicator.text()) << c.seconds;
  }
}

// The buttons ask; only the host's echo changes what the screen shows.
TEST_F(CameraScreenTest, RecordingFollowsTheHostsEcho) {
  Launch();
  Connect();
  EXPECT_EQ(0, camera_.captureMode());
  EXPECT_FALSE(camera_.snapshotButton()->hidden());
  EXPECT_TRUE(camera_.videoButton()->hidden());
  EXPECT_EQ(1.0f, camera_.modeSwitch()->value());
  EXPECT_TRUE(camera_.snapshotButton()->tap());

  EXPECT_TRUE(camera_.modeSwitch()->toggle());
  EXPECT_EQ(1, camera_.captureMode());
  EXPECT_EQ(0.0f, camera_.modeSwitch()->value());
  EXPECT_TRUE(camera_.snapshotButton()->hidden());
  EXPECT_FALSE(camera_.videoButton()->hidden());
  EXPECT_TRUE(camera_.videoButton()->tap());
  EXPECT_TRUE(camera_.videoButton()->tap());
  EXPECT_FALSE(camera_.videoButton()->selected());
  EXPECT_TRUE(camera_.recordingIndicator()->hidden());
  Settle();
  EXPECT_EQ((std::vector<uint32_t>{3, 1, 1}), ActionsSent());

  HostSends(1);
  EXPECT_TRUE(camera_.videoButton()->selected());
  EXPECT_FALSE(camera_.modeSwitch()->enabled());
  EXPECT_FALSE(camera_.recordingIndicator()->hidden());
  EXPECT_TRUE(camera_.recordTimerRunning());
  EXPECT_TRUE(camera_.videoButton()->tap());
  Settle();
  EXPECT_EQ((std::vector<uint32_t>{3, 1, 1, 2}), ActionsSent());
  // A snapshot's echo changes nothing.
  HostSends(3);
  EXPECT_TRUE(camera_.videoButton()->selected());

  HostSends(2);
  EXPECT_FALSE(camera_.videoButton()->selected());
  EXPECT_TRUE(camera_.modeSwitch()->enabled());
  EXPECT_TRUE(camera_.recordingIndicator()->hidden());
  EXPECT_FALSE(camera_.recordTimerRunning());
  EXPECT_EQ(1, camera_.captureMode());
  EXPECT_TRUE(camera_.modeSwitch()->toggle());
  EXPECT_EQ(0, camera_.captureMode());
}

// Recording started from the host's window switches a screen in photo mode
// to video mode.
TEST_F(CameraScreenTest, HostsRecordingSwitchesToVideoMode) {
  Launch();
  Connect();
  ASSERT_EQ(0, camera_.captureMode());
  HostSends(1);
  EXPECT_EQ(1, camera_.captureMode());
  EXPECT_EQ(0.0f, camera_.modeSwitch()->value());
  EXPECT_TRUE(camera_.snapshotButton()->hidden());
  EXPECT_FALSE(camera_.videoButton()->hidden());
  EXPECT_TRUE(camera_.videoButton()->selected());
  // The switch cannot leave video mode while recording.
  EXPECT_FALSE(camera_.modeSwitch()->toggle());
}

// The clock ticks by itself and takes the host's time only when the two
// are more than 0.6 s apart.
TEST_F(CameraScreenTest, ClockFollowsTheHostsRecordTime) {
  Launch();
  Connect();
  HostSends(1);
  EXPECT_EQ("00:00:00", camera_.recordingIndicator()->text());
  for (int i = 0; i < 10; ++i)
    Advance(LumoraViewController::kRecordTimerInterval);
  EXPECT_NEAR(2.0, camera_.recordTime(), 1e-6);
  EXPECT_EQ("00:00:02", camera_.recordingIndicator()->text());

  const struct {
    uint32_t host_milliseconds;
    double clock;  // after the message
  } kCases[] = {
      {2500, 2.0},  // 0.5 s ahead: kept
      {1500, 2.0},  // 0.5 s behind: kept
      {2700, 2.7},  // 0.7 s ahead: taken
      {2000, 2.0},  // 0.7 s behind: taken
      {3725900, 3725.9},
  };
  for (const auto& c : kCases) {
    HostSendsRecordTime(c.host_milliseconds);
    EXPECT_NEAR(c.clock, camera_.recordTime(), 1e-6) << c.host_milliseconds;
  }
  Advance(LumoraViewController::kRecordTimerInterval);
  EXPECT_EQ("01:02:06", camera_.recordingIndicator()->text());

  HostSends(2);
  Advance(1);
  EXPECT_NEAR(3726.1, camera_.recordTime(), 1e-6);
}

// A connection that breaks while recording leaves no clock behind: the
// next connection's screen starts in photo mode, not recording.
TEST_F(CameraScreenTest, NoStaleClockAfterADropAndReconnect) {
  Launch();
  Connect();
  HostSends(1);
  ASSERT_TRUE(camera_.recordTimerRunning());
  Drop();
  Advance(1);

  Connect();
  EXPECT_FALSE(camera_.recordTimerRunning());
  EXPECT_TRUE(camera_.recordingIndicator()->hidden());
  EXPECT_FALSE(camera_.resolutionIndicator()->hidden());
  EXPECT_EQ(0, camera_.captureMode());
  EXPECT_FALSE(camera_.videoButton()->selected());
  EXPECT_TRUE(camera_.modeSwitch()->enabled());
  const double clock = camera_.recordTime();
  Advance(1);
  EXPECT_EQ(clock, camera_.recordTime());
}

TEST_F(CameraScreenTest, DisconnectControlEndsTheConnection) {
  Launch();
  Connect();
  HostSends(1);
  ASSERT_FALSE(camera_.resolutionIndicator()->hidden());
  EXPECT_TRUE(camera_.disconnectButton()->tap());
  EXPECT_TRUE(camera_.resolutionIndicator()->hidden());
  EXPECT_TRUE(camera_.recordingIndicator()->hidden());
  EXPECT_FALSE(camera_.recordTimerRunning());
  EXPECT_EQ(0, delegate_->transport()->state());
}

// The settings button shows only where there is something to choose.
TEST_F(CameraScreenTest, SettingsButtonOnlyWithAChoice) {
  const struct {
    std::vector<std::string> back;
    std::vector<std::string> front;  // none when empty
    bool configurable;
  } kCases[] = {
      {{avcapture::kSessionPresetLow}, {}, false},
      {{avcapture::kSessionPresetLow, avcapture::kSessionPresetHigh}, {}, true},
      {{avcapture::kSessionPresetLow}, {avcapture::kSessionPresetLow}, true},
  };
  for (const auto& c : kCases) {
    StoreCameras(c.back, c.front);
    EXPECT_EQ(c.configurable, LumoraViewController::isCameraConfigurable());
    LumoraViewController screen;
    EXPECT_EQ(!c.configurable,
              screen.view() && screen.cameraSettingsButton()->hidden());
  }
  Settings::removeObjectForKey(kSettingVideoHardwareInfo);
  EXPECT_FALSE(LumoraViewController::isCameraConfigurable());
}

}  // namespace
}  // namespace phone
