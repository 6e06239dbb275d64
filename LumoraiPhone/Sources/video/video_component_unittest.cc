/*
 * Runs a VideoComponent on a real transport over loopback against a scripted host, and checks what
 * that host receives and which observer calls are made. The settings are filled with two cameras
 * before each test. Connect() brings the phone to its first message on the video channel, Stream()
 * answers it with the capability list and waits for the camera, and Frame() steps one picture
 * through the recorder's queue. Host, component and test share the main thread, so nothing moves
 * between them until RunUntil() or Settle() turns the run loop and polls the host.
 */
#include "LumoraiPhone/Sources/video/video_component.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "LumoraiPhone/Sources/Settings.h"
#include "LumoraiPhone/Sources/transport/AuthorizationTransport.h"
#include "base/four_char_code.h"
#include "base/platform_thread.h"
#include "base/test/scoped_log_capture.h"
#include "base/test/thread_test_util.h"
#include "base/values.h"
#include "components/message_bytes.h"
#include "components/message_parser.h"
#include "components/video/video_messages.h"
#include "components/video_parsers.h"
#include "lumora_build_config.h"
#include "platform/avcapture/synthetic_camera.h"
#include "platform/avcapture/test/scoped_manual_camera.h"
#include "platform/cf/test_util.h"
#include "platform/cg/image_codec.h"
#include "platform/defaults/user_defaults.h"
#include "tests/peer/host_video_messages.h"
#include "tests/peer/scripted_host.h"

namespace phone {
namespace {

using defaults::Object;
using defaults::ObjectPtr;

// Used for the component's registration, the host's sends and the filter in Sent(), which must
// agree for any message to arrive.
constexpr uint32_t kVideoId = 13001;

// Builds one camera's settings entry. `presets` lists the names offered, while `sizes` maps a
// preset name to its size data; a name missing from `sizes` is still listed but has no size, which
// the older host's test relies on.
ObjectPtr Camera(const std::string& uid,
                 const std::string& name,
                 int position,
                 const std::vector<std::string>& presets,
                 Object::Dictionary sizes = {}) {
  Object::Array names;
  for (const std::string& preset : presets)
    names.push_back(Object::String(preset));
  // Sizes and attributes share one dictionary, the preset names being keys beside the attribute
  // keys.
  Object::Dictionary camera = std::move(sizes);
  camera[kSourceAttributeUID] = Object::String(uid);
  camera[kSourceAttributeName] = Object::String(name);
  camera[kSourceAttributePosition] = Object::Integer(position);
  camera[kSourceAttributePresets] = Object::MakeArray(std::move(names));
  return Object::MakeDictionary(std::move(camera));
}

// The synthetic cameras as the detection screen stores them.
ObjectPtr SyntheticCameras() {
  // Order matters to CameraAndPresetChoice, which expects the back camera and the low preset, both
  // first here, when nothing usable is stored.
  return Object::MakeArray({
      Camera(
          avcapture::kSyntheticBackCameraID, "Back Camera", 1,
          {avcapture::kSessionPresetLow, avcapture::kSessionPresetHigh},
          {{avcapture::kSessionPresetLow, Settings::PresetSizeData(192, 144)},
           {avcapture::kSessionPresetHigh,
            Settings::PresetSizeData(640, 480)}}),
      Camera(
          avcapture::kSyntheticFrontCameraID, "Front Camera", 2,
          {avcapture::kSessionPresetLow, avcapture::kSessionPresetHigh},
          {{avcapture::kSessionPresetLow, Settings::PresetSizeData(192, 144)},
           {avcapture::kSessionPresetHigh,
            Settings::PresetSizeData(640, 480)}}),
  });
}

// A view over `bytes`, which must outlive it.
component::MessageParser Open(const std::vector<signed char>& bytes) {
  return component::MessageParser(reinterpret_cast<const char*>(bytes.data()),
                                  static_cast<int>(bytes.size()), false);
}

// A picture message as the host reads it.
component::VideoFrameData ReadPicture(const std::vector<signed char>& bytes,
                                      bool newer) {
  component::MessageParser msg = Open(bytes);
  EXPECT_EQ(msg.type(), component::kVideoFrameMessage);
  component::VideoFrameData frame;
  // The two message forms need different readers, so `newer` must match the version of the host
  // that got the bytes.
  if (newer)
    EXPECT_TRUE(component::ReadVideoFrame(&msg, &frame));
  else
    component::VideoFrameDataParser::Read(&msg, &frame);
  return frame;
}

// The thread of the camera recorder's queue, once it has named itself; the
// kernel keeps the first 15 bytes of the name.
PlatformThreadId RecorderQueueThread() {
  // "VideoRecorderQueue" has 18 characters, so the name to look for is "VideoRecorderQu".
  const std::string wanted =
      std::string(VideoRecorder::kQueueName).substr(0, 15);
  // Searches without a time limit, so call this only once a recorder has been started.
  for (;;) {
    for (const auto& task :
         std::filesystem::directory_iterator("/proc/self/task")) {
      // A thread may end between the listing and this open; the name then stays empty and does not
      // match.
      std::ifstream comm(task.path() / "comm");
      std::string name;
      std::getline(comm, name);
      if (name == wanted)
        return std::stoi(task.path().filename());
    }
    PlatformThread::YieldCurrentThread();
  }
}

// Records the observer calls in order.
class ObserverLog : public VideoComponentObserver {
 public:
  void videoComponentWillStart(VideoComponent*) override {
    calls.push_back("will start");
  }
  void videoComponentDidStart(VideoComponent*) override {
    calls.push_back("did start");
  }
  void videoComponentWillStop(VideoComponent*) override {
    calls.push_back("will stop");
  }
  void videoComponentDidStop(VideoComponent*) override {
    calls.push_back("did stop");
  }
  // Searches everything logged since the list was last cleared. A test waiting for a second start
  // must clear `calls` first, or the earlier "did start" ends the wait at once.
  bool Saw(const std::string& call) const {
    return std::find(calls.begin(), calls.end(), call) != calls.end();
  }
  std::vector<std::string> calls;
};

// The phone's transport and video component against a scripted host over
// 127.0.0.1, with the synthetic cameras stepped by the test.
class VideoComponentTest : public testing::Test {
 protected:
  // The process id in the name gives each test process its own settings store, so runs side by
  // side do not disturb each other.
  static void SetUpTestSuite() {
    defaults::UserDefaults::SetStandardProgram("phone_video_test_" +
                                               std::to_string(getpid()));
  }
  static void TearDownTestSuite() {
    unlink(defaults::UserDefaults::Standard().path().c_str());
  }
  // The store is set up once for the whole suite, so whatever an earlier test stored under these
  // keys has to go first.
  void SetUp() override {
    for (const char* key :
         {kSettingVideoHardwareInfo, kSettingCameraUID, kSettingCameraPreset})
      Settings::removeObjectForKey(key);
    Settings::setArray(SyntheticCameras(), kSettingVideoHardwareInfo);
  }
  // Releases the component while its observer and transport still exist; left to the members'
  // destruction, `observers_` would go before `component_`. It may run twice, as
  // CameraAndPresetChoice calls it after each case and the framework calls it again, hence the
  // null check.
  void TearDown() override {
    if (component_) {
      component_->removeObserver(&observers_);
      component_.reset();
    }
    phone_.disconnect();
    // Turns the loop once more so that work left by the disconnection does not run in the next
    // test, which uses the same loop.
    cf::RunPendingPasses(loop_);
  }

  // Connects to a host of `version` until the phone is authorised.
  void Connect(const transport::VersionWords& version) {
    // The first version word decides the message form: 1.9 gives the older one, 2.0 the newer.
    newer_ = version[0] >= 2;
    host_ = std::make_unique<transport::test::ScriptedHost>(version);
    // The component registers with the transport and gets its observer before the connection is
    // made, so that it hears of the connection from the beginning.
    component_ = std::make_unique<VideoComponent>(&phone_, kVideoId);
    component_->addObserver(&observers_);
    phone_.connectToAddress(htonl(INADDR_LOOPBACK), host_->port());
    // The first message on the video channel is the camera announcement, which shows that
    // authorisation is complete.
    ASSERT_TRUE(RunUntil([&] { return !Sent().empty(); }));
  }
  // Connects, answers with the capability list and runs until the camera
  // has started.
  void Stream(const transport::VersionWords& version, bool with_jpeg = true) {
    Connect(version);
    // The list has to follow the form of the host's version, as the component reads it by that
    // form.
    host_->Send(kVideoId,
                transport::test::VideoCapabilityList(newer_, with_jpeg));
    ASSERT_TRUE(RunUntil([&] { return observers_.Saw("did start"); }));
  }
  // Polling inside the condition gives the host its turn at each check. Needs `host_`, so
  // Connect() must have come first.
  bool RunUntil(const std::function<bool()>& done) {
    return cf::RunUntil(loop_, [&] {
      host_->Poll();
      return done();
    });
  }
  // For checks that nothing more happens, where there is no event to wait for: the first passes
  // send what is pending, the poll lets the host take it in, and the last passes run what came of
  // it.
  void Settle() {
    cf::RunPendingPasses(loop_);
    host_->Poll();
    cf::RunPendingPasses(loop_);
  }
  // Frames once and returns when the recorder's queue has handed the
  // frame on, before the main loop has run again.
  void Frame() {
    camera_.Step();
    // The queue's thread blocks when it has no work left, so the picture is coded by then, without
    // guessing at a delay.
    base::test::WaitUntilBlocked(RecorderQueueThread());
  }
  // What the host got on the video channel.
  std::vector<std::vector<signed char>> Sent() {
    return host_->Received(kVideoId);
  }
  // The announcement travels on the same channel and is filtered out here. The result covers
  // everything since the host was made, so counts add up across a change of camera.
  std::vector<std::vector<signed char>> Pictures() {
    std::vector<std::vector<signed char>> pictures;
    for (const auto& message : Sent()) {
      if (Open(message).type() == component::kVideoFrameMessage)
        pictures.push_back(message);
    }
    return pictures;
  }

  // Declared ahead of the transport and component, so it is in place before a recorder can be made
  // and outlasts it.
  avcapture::test::ScopedManualCamera camera_;
  base::test::ScopedLogCapture capture_;
  cf::RunLoop* loop_ = cf::RunLoop::Current();
  // Declared before `component_`, which is built with a pointer to it, so that it is destroyed
  // later.
  AuthorizationTransport phone_{LUMORA_APP_ID};
  std::unique_ptr<transport::test::ScriptedHost> host_;
  std::unique_ptr<VideoComponent> component_;
  ObserverLog observers_;
  bool newer_ = true;
};

TEST_F(VideoComponentTest, NewerHostGetsAnEmptyDictionary) {
  Connect(transport::test::PeerVersion(2, 0, 1, 17));
  // Held in a local because Open() only views the bytes; a parser over a temporary's element would
  // be left dangling.
  const auto sent = Sent();
  component::MessageParser msg = Open(sent[0]);
  EXPECT_EQ(msg.type(), component::kVideoSourceInfoMessage);
  std::unique_ptr<DictionaryValue> info(msg.ReadDictionaryValue());
  ASSERT_TRUE(info);
  // Two cameras are stored, yet none is described to a newer host.
  EXPECT_TRUE(info->empty());
}

TEST_F(VideoComponentTest, OlderHostGetsTheCamerasWithTheirSizes) {
  // A preset without its stored size, or with a short one, is left out.
  Settings::setArray(
      Object::MakeArray(
          {Camera("a", "Back Camera", 1, {"low", "medium", "high"},
                  {{"low", Settings::PresetSizeData(192, 144)},
                   {"medium", Object::Data({1, 2, 3})}}),
           Camera("b", "Front Camera", 2, {"low"},
                  {{"low", Settings::PresetSizeData(640, 480)}})}),
      kSettingVideoHardwareInfo);
  Connect(transport::test::PeerVersion(1, 9));
  const auto sent = Sent();
  component::MessageParser msg = Open(sent[0]);
  EXPECT_EQ(msg.type(), component::kVideoSourceInfoMessage);
  std::vector<component::VideoSourceCaps> cameras;
  ASSERT_TRUE(component::VideoSourceInfoParser::Read(&msg, &cameras));
  ASSERT_EQ(cameras.size(), 2u);
  EXPECT_EQ(cameras[0].name, "Back Camera");
  // Positions go out one lower than they are stored: 1 becomes 0 here and 2 becomes 1 for the
  // front camera.
  EXPECT_EQ(cameras[0].position, 0u);
  // Of three presets only "low" is left: "medium" has three bytes of size data and "high" has
  // none.
  ASSERT_EQ(cameras[0].resolutions.size(), 1u);
  EXPECT_EQ(cameras[0].resolutions[0].width, 192u);
  EXPECT_EQ(cameras[1].position, 1u);
  ASSERT_EQ(cameras[1].resolutions.size(), 1u);
  EXPECT_EQ(cameras[1].resolutions[0].height, 480u);
}

// Adds the host's version as a parameter, so that each picture test covers both message forms.
class VideoComponentFormTest
    : public VideoComponentTest,
      public testing::WithParamInterface<transport::VersionWords> {};

TEST_P(VideoComponentFormTest, OnePictureInFlightTheRestDropped) {
  Stream(GetParam());
  EXPECT_EQ(observers_.calls,
            (std::vector<std::string>{"will start", "did start"}));
  // Three pictures are handed over before the main loop runs: the first is
  // sent, the others find it in flight.
  for (int i = 0; i < 3; ++i)
    Frame();
  ASSERT_TRUE(RunUntil([&] { return !Pictures().empty(); }));
  // Gives a second picture the chance to arrive, without which the count of one would prove
  // little.
  Settle();
  ASSERT_EQ(Pictures().size(), 1u);
  const component::VideoFrameData picture = ReadPicture(Pictures()[0], newer_);
  EXPECT_EQ(picture.format, base::FourCharCode("jpeg"));
  EXPECT_TRUE(picture.key_frame);
  EXPECT_EQ(picture.flags, 0);
  auto image = cg::DecodeJPEG(picture.data.data(), picture.data.size());
  ASSERT_TRUE(image);
  // Nothing is stored for the preset, so the low one applies, at 192 by 144.
  EXPECT_EQ(image->width(), 192u);
  EXPECT_EQ(image->height(), 144u);
  if (newer_) {
    EXPECT_EQ(picture.width, 192u);
    EXPECT_EQ(picture.stride, 0);
    EXPECT_GT(picture.timestamp, 0);
  }

  // Its write report opened the gate again.
  Frame();
  // Four frames have now given two pictures; had the gate stayed shut, the count would remain at
  // one.
  ASSERT_TRUE(RunUntil([&] { return Pictures().size() == 2; }));
}

TEST_P(VideoComponentFormTest, EachPictureMessageIsWrittenAfresh) {
  // The message buffer is kept from picture to picture; a smaller picture
  // after a larger one must leave nothing of it behind.
  Settings::setString(avcapture::kSessionPresetHigh, kSettingCameraPreset);
  // Stored before Stream(), because the component picks its preset when the capability list
  // arrives.
  Stream(GetParam());
  Frame();
  ASSERT_TRUE(RunUntil([&] { return Pictures().size() == 1; }));
  // The first start is still in the log and would satisfy the next wait before the new recorder
  // runs.
  observers_.calls.clear();
  component_->changeSource(std::string(avcapture::kSyntheticBackCameraID),
                           std::string(avcapture::kSessionPresetLow));
  ASSERT_TRUE(RunUntil([&] { return observers_.Saw("did start"); }));
  Frame();
  ASSERT_TRUE(RunUntil([&] { return Pictures().size() == 2; }));
  const auto pictures = Pictures();
  // Confirms that the case is the intended one, a 192 by 144 picture following one of 640 by 480.
  EXPECT_LT(pictures[1].size(), pictures[0].size());
  for (const auto& bytes : pictures) {
    const component::VideoFrameData picture = ReadPicture(bytes, newer_);
    // Writes the picture just read into a new message and compares the bytes; any remainder of the
    // larger picture would make the two differ.
    component::MessageParser fresh(component::kVideoFrameMessage);
    if (newer_)
      ASSERT_TRUE(component::WriteVideoFrame(picture, &fresh));
    else
      ASSERT_TRUE(component::VideoFrameDataParser::Write(&fresh, picture));
    EXPECT_EQ(component::MessageBytes(fresh), bytes);
  }
}

INSTANTIATE_TEST_SUITE_P(
    HostVersions,
    VideoComponentFormTest,
    testing::Values(transport::test::PeerVersion(1, 9),
                    transport::test::PeerVersion(2, 0),
                    transport::test::PeerVersion(2, 0, 1, 17)));

TEST_F(VideoComponentTest, WithoutJpegTheCameraRunsButSendsNothing) {
  Stream(transport::test::PeerVersion(2, 0), /*with_jpeg=*/false);
  Frame();
  Frame();
  Settle();
  EXPECT_TRUE(Pictures().empty());
  // The preview layer belongs to the recorder and is null without one, so this shows that the
  // recorder is still there.
  EXPECT_TRUE(component_->previewLayer());
}

TEST_F(VideoComponentTest, FrontCameraPicturesAskForAHalfTurn) {
  Settings::setString(avcapture::kSyntheticFrontCameraID, kSettingCameraUID);
  Stream(transport::test::PeerVersion(2, 0));
  Frame();
  ASSERT_TRUE(RunUntil([&] { return !Pictures().empty(); }));
  // The back camera's pictures carry 0 here, as OnePictureInFlightTheRestDropped checks.
  EXPECT_EQ(ReadPicture(Pictures()[0], true).flags, 2);
}

// Camera and preset fall back independently: the unknown camera "gone" yields the back camera but
// keeps the high preset, and an unlisted preset yields the low one but keeps the front camera.
TEST_F(VideoComponentTest, CameraAndPresetChoice) {
  const struct {
    const char* uid;  // null: not stored
    const char* preset;
    const char* source_chosen;
    const char* preset_chosen;
  } kCases[] = {
      {nullptr, nullptr, avcapture::kSyntheticBackCameraID,
       avcapture::kSessionPresetLow},
      {avcapture::kSyntheticFrontCameraID, avcapture::kSessionPresetHigh,
       avcapture::kSyntheticFrontCameraID, avcapture::kSessionPresetHigh},
      {"gone", avcapture::kSessionPresetHigh, avcapture::kSyntheticBackCameraID,
       avcapture::kSessionPresetHigh},
      {avcapture::kSyntheticFrontCameraID, "AVCaptureSessionPresetPhoto",
       avcapture::kSyntheticFrontCameraID, avcapture::kSessionPresetLow},
      {"", "", avcapture::kSyntheticBackCameraID, avcapture::kSessionPresetLow},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << (c.uid ? c.uid : "(none)") << " "
                                    << (c.preset ? c.preset : "(none)"));
    // Clears the previous case's choice, so that a null entry really means an absent key.
    Settings::removeObjectForKey(kSettingCameraUID);
    Settings::removeObjectForKey(kSettingCameraPreset);
    if (c.uid)
      Settings::setString(c.uid, kSettingCameraUID);
    if (c.preset)
      Settings::setString(c.preset, kSettingCameraPreset);
    observers_.calls.clear();
    Stream(transport::test::PeerVersion(2, 0));
    EXPECT_EQ(component_->source(), std::string(c.source_chosen));
    EXPECT_EQ(component_->preset(), std::string(c.preset_chosen));
    // Drops this case's component and connection so that the next Stream() can connect the same
    // transport afresh.
    TearDown();
  }
}

TEST_F(VideoComponentTest, NoCameraMakesNoRecorder) {
  Settings::removeObjectForKey(kSettingVideoHardwareInfo);
  Connect(transport::test::PeerVersion(2, 0));
  host_->Send(kVideoId, transport::test::VideoCapabilityList(true, true));
  // No observer call comes when there is no camera, so the logged message is the only event to
  // wait for. The whole text is compared, so rewording the check means changing it here too.
  ASSERT_TRUE(RunUntil([&] {
    for (const std::string& line : capture_.Messages()) {
      if (line == "FATAL Check failed: !cameras.empty(). Couldn't find camera")
        return true;
    }
    return false;
  }));
  Settle();
  EXPECT_FALSE(component_->previewLayer());
  EXPECT_TRUE(observers_.calls.empty());
}

TEST_F(VideoComponentTest, ChangeSourceRestartsOnANewRecorder) {
  Stream(transport::test::PeerVersion(2, 0));
  observers_.calls.clear();
  // Names the defaults already in use, back camera and low preset, so neither a stop nor a start
  // may follow.
  component_->changeSource(std::string(avcapture::kSyntheticBackCameraID),
                           std::string(avcapture::kSessionPresetLow));
  Settle();
  EXPECT_TRUE(observers_.calls.empty());

  component_->changeSource(std::string(avcapture::kSyntheticBackCameraID),
                           std::string(avcapture::kSessionPresetHigh));
  // Waits for the whole restart; the comparison below then also catches a start made before the
  // old recorder has stopped.
  ASSERT_TRUE(RunUntil([&] { return observers_.calls.size() >= 4; }));
  EXPECT_EQ(observers_.calls,
            (std::vector<std::string>{"will stop", "did stop", "will start",
                                      "did start"}));
  EXPECT_EQ(component_->videoDimensions().width, 640);
  EXPECT_EQ(Settings::stringForKey(kSettingCameraPreset)->string(),
            avcapture::kSessionPresetHigh);
  EXPECT_EQ(Settings::stringForKey(kSettingCameraUID)->string(),
            avcapture::kSyntheticBackCameraID);
  Frame();
  ASSERT_TRUE(RunUntil([&] { return !Pictures().empty(); }));
  // No frame was stepped before the change, so the first picture can only come from the new
  // recorder.
  EXPECT_EQ(ReadPicture(Pictures()[0], true).width, 640u);
}

TEST_F(VideoComponentTest, DisconnectStopsAndReleasesTheRecorder) {
  Stream(transport::test::PeerVersion(2, 0));
  Frame();
  ASSERT_TRUE(RunUntil([&] { return !Pictures().empty(); }));
  host_->Close();
  ASSERT_TRUE(RunUntil([&] { return observers_.Saw("did stop"); }));
  // Lets the work that follows "did stop" finish before the recorder is expected to be gone.
  Settle();
  EXPECT_FALSE(component_->previewLayer());
  // The connection error and the disconnection each stop the video.
  const std::vector<std::string> stopped = {
      "will start", "did start", "will stop", "will stop", "did stop"};
  // Both stops announce themselves, but only one "did stop" follows.
  EXPECT_EQ(stopped, observers_.calls);
  // A late write report starts nothing again.
  component_->packetWrittenWithID(kVideoId, VideoComponent::kPictureTag);
  // The report was passed straight to the component, so any restart it caused would show only once
  // the loop has run.
  Settle();
  EXPECT_EQ(stopped, observers_.calls);
  EXPECT_FALSE(component_->previewLayer());
}

}  // namespace
}  // namespace phone
