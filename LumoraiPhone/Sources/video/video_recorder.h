// One running camera of the phone: a capture session with the camera as
// its input and a video data output that hands every frame, in the
// camera's native format and size, to the delegate on the serial queue
// "VideoRecorderQueue", plus a preview layer for the camera screen and the
// camera's torch. The video component makes one per camera choice.
//
// Everything runs on the main thread except frame delivery, which runs on
// the queue one frame at a time. A frame that comes while the recorder is
// being torn down is dropped; the teardown waits for a frame in delivery.
#ifndef LUMORAIPHONE_SOURCES_VIDEO_VIDEO_RECORDER_H_
#define LUMORAIPHONE_SOURCES_VIDEO_VIDEO_RECORDER_H_

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "LumoraiPhone/Sources/video/avcapture_lumora.h"
#include "base/lock_impl.h"
#include "platform/avcapture/capture_session.h"
#include "platform/avcapture/preview_layer.h"
#include "platform/avcapture/video_data_output.h"

namespace phone {

class VideoRecorder;

// The start and stop reports run on the main thread; the delegate may
// destroy the recorder inside them.
class VideoRecorderDelegate {
 public:
  virtual void videoRecorderDidStart(VideoRecorder* /*recorder*/) {}
  virtual void videoRecorderDidStop(VideoRecorder* /*recorder*/) {}
  // On "VideoRecorderQueue". The frame is handed on before the next one is
  // taken.
  virtual void videoRecorder(VideoRecorder* recorder,
                             const avcapture::SampleBuffer& sample_buffer) = 0;

 protected:
  virtual ~VideoRecorderDelegate() = default;
};

class VideoRecorder : public AVCaptureSessionNotificationObserver,
                      public AVCaptureInputPortNotificationObserver,
                      public avcapture::SampleBufferDelegate {
 public:
  static constexpr char kQueueName[] = "VideoRecorderQueue";

  // No session yet, not running.
  VideoRecorder(const std::string& device_id, const std::string& preset);
  // Tears the session down; the recorder must have been stopped.
  ~VideoRecorder() override;
  VideoRecorder(const VideoRecorder&) = delete;
  VideoRecorder& operator=(const VideoRecorder&) = delete;

  // Both return at once; the session starts or stops on a later pass and
  // reports it to the delegate.
  void start();
  void stop();
  // Applied to a running session at once; otherwise only stored.
  void changePreset(const std::string& preset);
  // Stops and tears the session down.
  void invalidate();

  void setTorch(bool on);
  bool torch() const;
  bool hasTorch() const;

  // Null before the first start and after the teardown.
  avcapture::PreviewLayer* previewLayer() const { return previewLayer_.get(); }
  // Read when the session has started.
  avcapture::Dimensions videoDimensions() const { return videoDimensions_; }
  uint32_t pixelFormat() const { return pixelFormat_; }
  // Any thread.
  bool isFrontCamera() const { return frontCamera_; }

  avcapture::CaptureSession* session() const { return session_.get(); }
  avcapture::DeviceInput* input() const { return input_.get(); }
  avcapture::VideoDataOutput* output() const { return output_.get(); }
  VideoRecorderDelegate* delegate() const { return delegate_; }
  void setDelegate(VideoRecorderDelegate* delegate) { delegate_ = delegate; }
  const std::string& deviceID() const { return deviceID_; }
  const std::string& preset() const { return preset_; }

  void queueCleanup();

  // AVCaptureSessionNotificationObserver:
  void AVCaptureSessionRuntimeError(
      const avcapture::Notification& notification) override;
  void AVCaptureSessionDidStartRunning(
      const avcapture::Notification& notification) override;
  void AVCaptureSessionDidStopRunning(
      const avcapture::Notification& notification) override;
  void AVCaptureSessionWasInterrupted(
      const avcapture::Notification& notification) override;
  void AVCaptureSessionInterruptionEnded(
      const avcapture::Notification& notification) override;
  // AVCaptureInputPortNotificationObserver:
  void AVCaptureInputPortFormatDescriptionDidChange(
      const avcapture::Notification& notification) override;

 private:
  // avcapture::SampleBufferDelegate, on the queue:
  void DidOutputSampleBuffer(
      avcapture::VideoDataOutput* output,
      const avcapture::SampleBuffer& sample_buffer) override;

  void initializeSession();
  void uninitializeSession();

  std::shared_ptr<avcapture::CaptureSession> session_;
  std::shared_ptr<avcapture::VideoDataOutput> output_;
  std::shared_ptr<avcapture::DeviceInput> input_;
  std::unique_ptr<avcapture::PreviewLayer> previewLayer_;
  // Held by frame delivery (tried, never waited for) and by the teardown.
  LockImpl pmutex_;
  bool running_ = false;
  std::string deviceID_;
  std::string preset_;
  std::atomic<VideoRecorderDelegate*> delegate_{nullptr};
  avcapture::Dimensions videoDimensions_;
  uint32_t pixelFormat_ = 0;
  std::atomic<bool> frontCamera_{false};
};

}  // namespace phone

#endif  // LUMORAIPHONE_SOURCES_VIDEO_VIDEO_RECORDER_H_
