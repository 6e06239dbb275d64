/*
 * Checks the recorder against synthetic cameras whose frames the test releases one step at a time.
 * The fixture's Start and Stop issue the request and then serve the run loop, since the reports
 * arrive on a later pass; RecorderLog counts those reports and passes frames to a gate that can
 * hold one in delivery. Log lines are captured and compared as whole messages. The recorders are
 * local to each test, so they go before the fixture's log and camera.
 */
#include "LumoraiPhone/Sources/video/video_recorder.h"

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/platform_thread.h"
#include "base/test/scoped_log_capture.h"
#include "base/test/thread_test_util.h"
#include "platform/avcapture/synthetic_camera.h"
#include "platform/avcapture/test/frame_gate.h"
#include "platform/avcapture/test/scoped_manual_camera.h"
#include "platform/cf/test_util.h"

namespace phone {
namespace {

// Records what the recorder reports; can hold a frame in delivery.
class RecorderLog : public VideoRecorderDelegate,
                    public avcapture::test::FrameGate {
 public:
  void videoRecorderDidStart(VideoRecorder* recorder) override {
    ++starts;
    dimensions = recorder->videoDimensions();
    format = recorder->pixelFormat();
  }
  void videoRecorderDidStop(VideoRecorder*) override { ++stops; }
  void videoRecorder(VideoRecorder*,
                     const avcapture::SampleBuffer& sample) override {
    Pass(sample);
  }

  int starts = 0;
  int stops = 0;
  avcapture::Dimensions dimensions;
  // A value that no test expects, so the 0 seen for a missing camera proves that the start report
  // wrote it.
  uint32_t format = 0xFFFFFFFF;
};

class VideoRecorderTest : public testing::Test {
 protected:
  // Starts `recorder` and serves the loop until it reported the start.
  void Start(VideoRecorder* recorder) {
    recorder->setDelegate(&log_);
    recorder->start();
    // The count is never reset, so a second Start in the same test would return without waiting
    // for its own report.
    ASSERT_TRUE(
        cf::RunUntil(cf::RunLoop::Current(), [&] { return log_.starts > 0; }));
  }
  // Stops `recorder` and serves the loop until it reported the stop.
  void Stop(VideoRecorder* recorder) {
    recorder->stop();
    ASSERT_TRUE(
        cf::RunUntil(cf::RunLoop::Current(), [&] { return log_.stops > 0; }));
  }
  bool Logged(const std::string& line) {
    for (const std::string& message : capture_.Messages()) {
      if (message == line)
        return true;
    }
    return false;
  }

  avcapture::test::ScopedManualCamera camera_;
  base::test::ScopedLogCapture capture_;
  RecorderLog log_;
};

TEST_F(VideoRecorderTest, BackCameraStartsDeliversAndStops) {
  VideoRecorder recorder(avcapture::kSyntheticBackCameraID,
                         avcapture::kSessionPresetHigh);
  EXPECT_FALSE(recorder.previewLayer());
  Start(&recorder);
  // Returns early because running_ is already true; the counts at the end of the test confirm it.
  recorder.start();
  EXPECT_TRUE(Logged("INFO Starting video recorder..."));
  EXPECT_TRUE(Logged("INFO AVCaptureSessionDidStartRunning"));
  EXPECT_TRUE(Logged("INFO Video dimensions: (640, 480)"));
  EXPECT_TRUE(Logged("INFO Camera PixelFormat: '420v' (0x34323076)"));
  EXPECT_EQ(log_.dimensions.width, 640);
  EXPECT_EQ(log_.dimensions.height, 480);
  EXPECT_EQ(log_.format, avcapture::kPixelFormat420YpCbCr8BiPlanarVideoRange);
  EXPECT_FALSE(recorder.isFrontCamera());
  ASSERT_TRUE(recorder.previewLayer());
  EXPECT_EQ(recorder.previewLayer()->orientation(),
            avcapture::VideoOrientation::kLandscapeRight);

  camera_.Step();
  log_.AwaitFrames(1);
  EXPECT_EQ(log_.queues(), std::vector<std::string>{"VideoRecorderQueue"});

  Stop(&recorder);
  recorder.stop();
  EXPECT_TRUE(Logged("INFO AVCaptureSessionDidStopRunning"));
  // A second start or stop posts nothing more.
  cf::RunLoop::Current()->RunInMode(cf::kDefaultMode, 0, false);
  EXPECT_EQ(log_.starts, 1);
  EXPECT_EQ(log_.stops, 1);

  recorder.invalidate();
  EXPECT_FALSE(recorder.previewLayer());
  EXPECT_FALSE(recorder.session());
}

TEST_F(VideoRecorderTest, FrontCameraAndTorch) {
  VideoRecorder front(avcapture::kSyntheticFrontCameraID,
                      avcapture::kSessionPresetLow);
  Start(&front);
  EXPECT_TRUE(front.isFrontCamera());
  EXPECT_FALSE(front.hasTorch());
  // The call reaches a device without a torch, and the torch still reads as off.
  front.setTorch(true);
  EXPECT_FALSE(front.torch());
  Stop(&front);

  VideoRecorder back(avcapture::kSyntheticBackCameraID,
                     avcapture::kSessionPresetLow);
  // No delegate and no waiting: start builds the session and its input before it returns, and the
  // torch needs no more than the input.
  back.start();
  EXPECT_TRUE(back.hasTorch());
  back.setTorch(true);
  EXPECT_TRUE(back.torch());
  back.setTorch(false);
  EXPECT_FALSE(back.torch());
  // Needed before the destructor, which checks that the recorder is stopped.
  back.stop();
}

TEST_F(VideoRecorderTest, MissingCameraStartsEmpty) {
  VideoRecorder recorder("no-such-camera", avcapture::kSessionPresetHigh);
  Start(&recorder);
  EXPECT_TRUE(Logged(
      "ERROR Error Domain=AVFoundationErrorDomain Code=-11814 \"Cannot find "
      "the camera\""));
  EXPECT_EQ(log_.dimensions.width, 0);
  EXPECT_EQ(log_.dimensions.height, 0);
  EXPECT_EQ(log_.format, 0u);
  EXPECT_TRUE(Logged("INFO Video dimensions: (0, 0)"));
  EXPECT_FALSE(recorder.hasTorch());
  Stop(&recorder);
}

TEST_F(VideoRecorderTest, ChangePresetRunningAndStopped) {
  VideoRecorder recorder(avcapture::kSyntheticBackCameraID,
                         avcapture::kSessionPresetLow);
  Start(&recorder);
  recorder.changePreset(avcapture::kSessionPresetMedium);
  EXPECT_EQ(recorder.session()->session_preset(),
            avcapture::kSessionPresetMedium);
  camera_.Step();
  log_.AwaitFrames(1);
  // A frame 480 wide shows that the medium preset reached the running camera, not just the
  // session's field.
  EXPECT_EQ(log_.last_format().dimensions.width, 480);

  Stop(&recorder);
  recorder.changePreset(avcapture::kSessionPresetHigh);
  EXPECT_EQ(recorder.preset(), avcapture::kSessionPresetHigh);
  // While stopped, the recorder stores the new preset and leaves the session alone, which
  // therefore still has the medium one.
  EXPECT_EQ(recorder.session()->session_preset(),
            avcapture::kSessionPresetMedium);
}

TEST_F(VideoRecorderTest, TeardownWaitsForTheFrameInDeliveryThenDrops) {
  auto recorder = std::make_unique<VideoRecorder>(
      avcapture::kSyntheticBackCameraID, avcapture::kSessionPresetLow);
  Start(recorder.get());
  log_.Hold();
  camera_.Step();
  log_.AwaitFrames(1);
  // Taken here, since inside the lambda it would name the other thread.
  const PlatformThreadId main_thread = PlatformThread::CurrentId();
  std::thread other([&] {
    // The main thread blocks in invalidate on pmutex_, which the held frame keeps; releasing any
    // earlier would not prove that the teardown waits.
    base::test::WaitUntilBlocked(main_thread);
    log_.Release();
  });
  recorder->invalidate();
  // Drawn from the log's own counter after invalidate returned, so a smaller returned_at means the
  // frame was done first.
  const int torn_down_at = ++log_.sequence;
  other.join();
  EXPECT_LT(log_.returned_at(), torn_down_at);
  // Frames after the teardown reach nobody.
  camera_.Step();
  recorder.reset();
  camera_.Step();
  EXPECT_EQ(log_.frames(), 1);
}

TEST_F(VideoRecorderTest, DestroyingARunningRecorderIsReported) {
  {
    VideoRecorder recorder(avcapture::kSyntheticBackCameraID,
                           avcapture::kSessionPresetLow);
    // running_ is set before start returns, so the check fails at the end of the block without the
    // loop being served.
    recorder.start();
  }
  EXPECT_TRUE(
      Logged("FATAL Check failed: !running_. Session still running!!! WTF!?"));
}

}  // namespace
}  // namespace phone
