/*
 * Runs the device calls against a test server started by the test itself, and against none at all.
 * Each test sets up its server first, because the calls connect anew each time and find whatever
 * is running. The cases take in listing and lookup, an injected query fault, and control values at
 * the edges of their range.
 */
#include "platform/coreaudio/audio_hardware.h"

#include "gtest/gtest.h"
#include "platform/audio_server/test_audio_server.h"
#include "platform/coreaudio/fault_injection.h"

namespace coreaudio {
namespace {

TEST(AudioHardwareTest, NoServerMeansNoDevicesAndNoError) {
  audio_server::TestAudioServer none("");
  std::vector<AudioDeviceInfo> devices;
  EXPECT_EQ(GetAudioDevices(&devices), kNoErr);
  EXPECT_TRUE(devices.empty());
  // A nonzero start shows that the lookup itself writes the 0.
  AudioDeviceID device = 7;
  EXPECT_EQ(GetDeviceForUID("ZARuzidOrizUruzez:1", &device), kNoErr);
  EXPECT_EQ(device, 0u);
  EXPECT_EQ(GetDefaultOutputDevice(&device), kNoErr);
  EXPECT_EQ(device, 0u);
  std::vector<AudioControlInfo> controls;
  // Unlike the lookups, a request about one device fails when there is no server.
  EXPECT_EQ(GetDeviceControls(1, &controls), kErrBadDevice);
}

TEST(AudioHardwareTest, ListsTheDriversDevicesByUID) {
  audio_server::TestAudioServer server(TONQUAY_MODULE_PATH);
  ASSERT_TRUE(server.running()) << server.error();
  std::vector<AudioDeviceInfo> devices;
  ASSERT_EQ(GetAudioDevices(&devices), kNoErr);
  ASSERT_EQ(devices.size(), 2u);
  const char* kUIDs[] = {"ZARuzidOrizUruzez:0", "ZARuzidOrizUruzez:1"};
  const char* kNames[] = {"Kestova Headphone", "Kestova Microphone"};
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(devices[i].uid, kUIDs[i]);
    EXPECT_EQ(devices[i].name, kNames[i]);
    EXPECT_EQ(devices[i].deviceName, "Devivov Audio Device");
    // Bits 0 and 1 are both set, so each device records and plays.
    EXPECT_EQ(devices[i].directions, 3u);
    EXPECT_EQ(devices[i].sampleRate, 48000u);
    EXPECT_EQ(devices[i].channels, 1u);
    AudioDeviceID device = 0;
    ASSERT_EQ(GetDeviceForUID(kUIDs[i], &device), kNoErr);
    EXPECT_EQ(device, devices[i].id);
    std::string uid;
    EXPECT_EQ(GetDeviceUID(device, &uid), kNoErr);
    EXPECT_EQ(uid, kUIDs[i]);
  }
  AudioDeviceID device = 7;
  EXPECT_EQ(GetDeviceForUID("ZARuzidOrizUruzez:2", &device), kNoErr);
  EXPECT_EQ(device, 0u);
  EXPECT_EQ(GetDefaultInputDevice(&device), kNoErr);
  EXPECT_EQ(device, devices[0].id);
  std::string name;
  EXPECT_EQ(GetDeviceName(99, &name), kErrBadDevice);

  // device still holds the first device's id, so the 0 below shows that a failing lookup resets
  // it.
  SetFaultForTesting(FaultStep::kDeviceQuery, kErrUnspecified);
  EXPECT_EQ(GetDeviceForUID(kUIDs[1], &device), kErrUnspecified);
  EXPECT_EQ(device, 0u);
}

TEST(AudioHardwareTest, ControlsAreListedAndSetWithinTheirRange) {
  audio_server::TestAudioServer server(TONQUAY_MODULE_PATH);
  ASSERT_TRUE(server.running()) << server.error();
  AudioDeviceID microphone;
  ASSERT_EQ(GetDeviceForUID("ZARuzidOrizUruzez:1", &microphone), kNoErr);
  std::vector<AudioControlInfo> controls;
  ASSERT_EQ(GetDeviceControls(microphone, &controls), kNoErr);
  ASSERT_EQ(controls.size(), 4u);
  EXPECT_EQ(controls[0].kind, audio_protocol::kControlLevel);
  EXPECT_EQ(controls[0].channelName, "Left");
  EXPECT_EQ(controls[0].maxValue, 65535);
  EXPECT_EQ(controls[3].kind, audio_protocol::kControlToggle);

  // Control 0 runs from 0 to 65535, so 65536 and -1 fall just outside it. Index 3 is the last of
  // four controls, which makes 4 a bad parameter rather than a refused value.
  const struct {
    uint32_t index;
    int32_t value;
    OSStatus result;
  } kCases[] = {
      {0, 32767, kNoErr},
      {0, 65536, kErrIllegalOperation},
      {0, -1, kErrIllegalOperation},
      {3, 1, kNoErr},
      {4, 1, kErrParam},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(SetDeviceControl(microphone, c.index, c.value), c.result)
        << c.index << " " << c.value;
  }
  EXPECT_EQ(SetDeviceControl(99, 0, 0), kErrBadDevice);
  // Reading back shows that the refused values left the earlier 32767 in place.
  ASSERT_EQ(GetDeviceControls(microphone, &controls), kNoErr);
  EXPECT_EQ(controls[0].value, 32767);
  EXPECT_EQ(controls[3].value, 1);
}

}  // namespace
}  // namespace coreaudio
