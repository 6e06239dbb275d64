/*
 * Tests the session, its outputs, preview layer and devices against a camera that gives a frame
 * when a test steps it. Notifications wait for the run loop, so tests read them through
 * NotificationLog, which serves the loop. Holding a FrameSink stops a delivery midway, which makes
 * dropped frames and waiting visible without sleeps.
 */
#include "platform/avcapture/capture_session.h"

#include <future>
#include <string>
#include <thread>
#include <vector>

#include "base/platform_thread.h"
#include "base/test/thread_test_util.h"
#include "gtest/gtest.h"
#include "platform/avcapture/capture_device.h"
#include "platform/avcapture/notification_center.h"
#include "platform/avcapture/test/frame_gate.h"
#include "platform/avcapture/test/scoped_manual_camera.h"
#include "platform/cf/test_util.h"

namespace avcapture {
namespace {

using test::ScopedManualCamera;

// Records the session and port notifications, in order.
class NotificationLog {
 public:
  NotificationLog() {
    for (const char* name :
         {kCaptureSessionRuntimeErrorNotification,
          kCaptureSessionDidStartRunningNotification,
          kCaptureSessionDidStopRunningNotification,
          kCaptureInputPortFormatDescriptionDidChangeNotification}) {
      NotificationCenter::Default()->AddObserver(
          this, name, nullptr,
          [this](const Notification& n) { names_.push_back(n.name); });
    }
  }
  // The observers capture `this`, so each name added above must be removed here; keep the two
  // lists the same.
  ~NotificationLog() {
    for (const char* name :
         {kCaptureSessionRuntimeErrorNotification,
          kCaptureSessionDidStartRunningNotification,
          kCaptureSessionDidStopRunningNotification,
          kCaptureInputPortFormatDescriptionDidChangeNotification}) {
      NotificationCenter::Default()->RemoveObserver(this, name, nullptr);
    }
  }

  // The notifications that came, after serving the loop until `count` have.
  std::vector<std::string> Await(size_t count) {
    // `count` is the total since the log was made, as names are not cleared: after Await(2),
    // Await(3) waits for one more. Await(0) needs just the extra pass below.
    cf::RunUntil(cf::RunLoop::Current(),
                 [&] { return names_.size() >= count; });
    // One more pass shows that nothing further was queued.
    cf::RunLoop::Current()->RunInMode(cf::kDefaultMode, 0, false);
    return names_;
  }

 private:
  std::vector<std::string> names_;
};

// Delivers into the gate, so a test can hold the queue's thread inside the delegate call.
class FrameSink : public SampleBufferDelegate, public test::FrameGate {
 public:
  void DidOutputSampleBuffer(VideoDataOutput*,
                             const SampleBuffer& sample) override {
    Pass(sample);
  }
};

// Returns once everything queued on `queue` so far has run.
void Drain(SerialQueue* queue) {
  // Waits for a marker task, which keeps the captured `done` alive until it is set; called on
  // `queue` itself it would never return.
  std::promise<void> done;
  queue->Async([&done] { done.set_value(); });
  done.get_future().wait();
}

// An unknown id gives a null input, which AddInput refuses.
std::shared_ptr<DeviceInput> Input(const char* camera) {
  Error error;
  return DeviceInput::Create(CaptureDevice::DeviceWithUniqueID(camera), &error);
}

// Member order matters: the session, declared last, is destroyed first, so its stream closes while
// the manual camera is still in place.
class CaptureSessionTest : public testing::Test {
 protected:
  ScopedManualCamera camera_;
  NotificationLog log_;
  CaptureSession session_;
};

TEST_F(CaptureSessionTest, StartAndStopReportOnALaterPass) {
  auto input = Input(kSyntheticBackCameraID);
  ASSERT_TRUE(session_.AddInput(input));
  EXPECT_FALSE(session_.AddInput(Input(kSyntheticFrontCameraID)));
  EXPECT_FALSE(session_.AddInput(nullptr));
  EXPECT_FALSE(input->ports()[0]->format_description());

  session_.StartRunning();
  // The repeated call must add no second did-start to the log.
  session_.StartRunning();
  EXPECT_TRUE(session_.is_running());
  ASSERT_TRUE(input->ports()[0]->format_description());
  const FormatDescription format = *input->ports()[0]->format_description();
  // A new session has kSessionPresetHigh, which PresetDimensions maps to 640x480.
  EXPECT_EQ(format.dimensions.width, 640);
  EXPECT_EQ(format.dimensions.height, 480);
  EXPECT_EQ(format.media_subtype, kPixelFormat420YpCbCr8BiPlanarVideoRange);
  // The format change comes first because ApplyConfiguration posts it before StartRunning posts
  // the start.
  EXPECT_EQ(log_.Await(2),
            (std::vector<std::string>{
                kCaptureInputPortFormatDescriptionDidChangeNotification,
                kCaptureSessionDidStartRunningNotification}));

  session_.StopRunning();
  session_.StopRunning();
  EXPECT_FALSE(session_.is_running());
  EXPECT_EQ(log_.Await(3).back(), kCaptureSessionDidStopRunningNotification);
}

TEST_F(CaptureSessionTest, PresetChangesWhileRunningReopenTheCamera) {
  auto input = Input(kSyntheticBackCameraID);
  session_.AddInput(input);
  session_.set_session_preset(kSessionPresetLow);
  session_.StartRunning();
  EXPECT_EQ(input->ports()[0]->format_description()->dimensions.width, 192);

  session_.BeginConfiguration();
  session_.set_session_preset(kSessionPresetMedium);
  // Still 192, as the change waits for the commit, which reopens the camera at 480x360.
  EXPECT_EQ(input->ports()[0]->format_description()->dimensions.width, 192);
  session_.CommitConfiguration();
  EXPECT_EQ(input->ports()[0]->format_description()->dimensions.width, 480);
  EXPECT_EQ(log_.Await(3),
            (std::vector<std::string>{
                kCaptureInputPortFormatDescriptionDidChangeNotification,
                kCaptureSessionDidStartRunningNotification,
                kCaptureInputPortFormatDescriptionDidChangeNotification}));
}

TEST_F(CaptureSessionTest, UnsupportedPresetIsARuntimeError) {
  session_.AddInput(Input(kSyntheticFrontCameraID));
  session_.set_session_preset(kSessionPreset1280x720);
  session_.StartRunning();
  // The failed open resets the running state and posts the error in place of did-start.
  EXPECT_FALSE(session_.is_running());
  EXPECT_EQ(
      log_.Await(1),
      (std::vector<std::string>{kCaptureSessionRuntimeErrorNotification}));
}

TEST_F(CaptureSessionTest, SessionWithoutInputStillStarts) {
  // With no input there is no camera to open, which counts as success, and no format to report.
  session_.StartRunning();
  EXPECT_EQ(
      log_.Await(1),
      (std::vector<std::string>{kCaptureSessionDidStartRunningNotification}));
}

TEST_F(CaptureSessionTest, DestroyedSessionPostsNothing) {
  {
    CaptureSession doomed;
    doomed.StartRunning();
  }
  // Did-start is still queued when `doomed` goes; the pass in Await(0) reaches it and must drop
  // it.
  EXPECT_TRUE(log_.Await(0).empty());
}

TEST_F(CaptureSessionTest, OutputDropsLateFramesAndPreviewKeepsTheLast) {
  session_.AddInput(Input(kSyntheticFrontCameraID));
  auto output = std::make_shared<VideoDataOutput>();
  FrameSink sink;
  auto queue = std::make_shared<SerialQueue>("TestQueue");
  output->SetSampleBufferDelegate(&sink, queue);
  ASSERT_TRUE(session_.AddOutput(output));
  EXPECT_FALSE(session_.AddOutput(output));
  PreviewLayer layer(&session_);
  session_.StartRunning();

  // Frame 1 stays in delivery while two more come and are dropped, so the count is 1 after the
  // release; the step after the drain brings it to 2.
  sink.Hold();
  camera_.Step();
  sink.AwaitFrames(1);
  // Frames that come while one is in delivery are dropped, not queued.
  camera_.Step();
  camera_.Step();
  sink.Release();
  // Had a late frame been queued, it would run before the drain ends and show in the count.
  Drain(queue.get());
  EXPECT_EQ(sink.frames(), 1);
  camera_.Step();
  sink.AwaitFrames(2);
  Drain(queue.get());
  EXPECT_EQ(sink.frames(), 2);
  EXPECT_EQ(sink.queues(),
            (std::vector<std::string>{"TestQueue", "TestQueue"}));
  EXPECT_EQ(sink.last_format().dimensions.width, 640);

  ASSERT_TRUE(layer.last_frame());
  EXPECT_EQ(layer.last_frame()->format_description().media_subtype,
            kPixelFormat420YpCbCr8BiPlanarVideoRange);
  layer.set_session(nullptr);
  // Detaching ends the link to the session but keeps the last picture.
  EXPECT_TRUE(layer.last_frame());
}

TEST_F(CaptureSessionTest, ClearingTheDelegateWaitsForTheFrameInDelivery) {
  session_.AddInput(Input(kSyntheticBackCameraID));
  auto output = std::make_shared<VideoDataOutput>();
  FrameSink sink;
  output->SetSampleBufferDelegate(&sink,
                                  std::make_shared<SerialQueue>("TestQueue"));
  session_.AddOutput(output);
  session_.StartRunning();
  sink.Hold();
  camera_.Step();
  sink.AwaitFrames(1);
  const PlatformThreadId main_thread = PlatformThread::CurrentId();
  // Releases the held frame only once the main thread is blocked, which is expected inside
  // SetSampleBufferDelegate. Had that returned early, the main thread would block in join instead,
  // with `cleared_at` already taken, and the comparison would fail.
  std::thread releaser([&] {
    base::test::WaitUntilBlocked(main_thread);
    sink.Release();
  });
  output->SetSampleBufferDelegate(nullptr, nullptr);
  const int cleared_at = ++sink.sequence;
  releaser.join();
  EXPECT_LT(sink.returned_at(), cleared_at);
  camera_.Step();
  EXPECT_EQ(sink.frames(), 1);
}

TEST(CaptureDeviceTest, DevicesTorchAndConfigurationLock) {
  ScopedManualCamera camera;
  const std::vector<CaptureDevice*> devices = CaptureDevice::Devices();
  ASSERT_EQ(devices.size(), 2u);
  EXPECT_EQ(CaptureDevice::DeviceWithUniqueID(kSyntheticFrontCameraID),
            devices[1]);
  EXPECT_FALSE(CaptureDevice::DeviceWithUniqueID("gone"));
  CaptureDevice* back = devices[0];
  EXPECT_TRUE(back->SupportsSessionPreset(kSessionPreset1280x720));
  // The front camera is the negative case twice: it lacks this preset and, below, a torch.
  EXPECT_FALSE(devices[1]->SupportsSessionPreset(kSessionPreset1280x720));

  Error error;
  ASSERT_TRUE(back->LockForConfiguration(&error));
  EXPECT_FALSE(back->LockForConfiguration(&error));
  back->set_torch_mode(TorchMode::kOn);
  back->UnlockForConfiguration();
  EXPECT_EQ(back->torch_mode(), TorchMode::kOn);

  CaptureDevice* front = devices[1];
  ASSERT_TRUE(front->LockForConfiguration(&error));
  // The lock is held here, so the missing torch alone keeps the mode at kOff.
  front->set_torch_mode(TorchMode::kOn);
  front->UnlockForConfiguration();
  EXPECT_EQ(front->torch_mode(), TorchMode::kOff);
}

}  // namespace
}  // namespace avcapture
