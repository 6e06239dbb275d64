/*
 * Runs one capture session from its first start to its teardown. start builds the session, its
 * input, its output and the preview layer on demand and asks for an asynchronous run; the
 * notification handlers then read the camera's format and tell the delegate. Frames arrive on the
 * capture queue and reach the delegate under pmutex_, which the teardown also takes, so the two
 * never overlap. stop keeps the session for a later start, while invalidate and the destructor
 * take it apart.
 */
#include "LumoraiPhone/Sources/video/video_recorder.h"

#include "LumoraiPhone/Sources/base/Log.h"
#include "base/logging.h"
#include "platform/avcapture/capture_device.h"

namespace phone {

namespace {

// A code's character for the log; bytes that print as nothing become '.'.
char CodeChar(uint32_t code, int shift) {
  // For the code 0x34323076 the shifts 24, 16, 8 and 0 give 0x34, 0x32, 0x30 and 0x76, which log
  // as '420v'.
  const char c = static_cast<char>(code >> shift & 0xFF);
  return c >= 0x20 && c < 0x7F ? c : '.';
}

}  // namespace

VideoRecorder::VideoRecorder(const std::string& device_id,
                             const std::string& preset)
    : deviceID_(device_id), preset_(preset) {}

VideoRecorder::~VideoRecorder() {
  CHECK(!running_) << "Session still running!!! WTF!?";
  uninitializeSession();
}

void VideoRecorder::start() {
  if (running_)
    return;
  PHONE_LOG(kLogInfo, "Starting video recorder...");
  if (!session_)
    initializeSession();
  startRunningAsync(session_);
  // Records the request, not the session's state, so a second start before the start report does
  // nothing.
  running_ = true;
}

void VideoRecorder::stop() {
  if (!running_)
    return;
  PHONE_LOG(kLogInfo, "Stopping video recorder...");
  stopRunningAsync(session_);
  running_ = false;
}

void VideoRecorder::changePreset(const std::string& preset) {
  // A session built later takes the preset from here; a stopped one that still exists keeps its
  // old preset.
  preset_ = preset;
  if (!running_)
    return;
  session_->BeginConfiguration();
  session_->set_session_preset(preset_);
  session_->CommitConfiguration();
}

void VideoRecorder::invalidate() {
  PHONE_LOG(kLogInfo, "%s", "");
  // The order matters: stop needs session_, which the teardown clears, and it sets running_ to
  // false, which the destructor checks.
  stop();
  uninitializeSession();
}

void VideoRecorder::setTorch(bool on) {
  avcapture::CaptureDevice* device = input_ ? input_->device() : nullptr;
  // The device takes changes between lock and unlock; without a camera or the lock the torch stays
  // as it was.
  if (!device || !device->LockForConfiguration(nullptr))
    return;
  device->set_torch_mode(on ? avcapture::TorchMode::kOn
                            : avcapture::TorchMode::kOff);
  device->UnlockForConfiguration();
}

bool VideoRecorder::torch() const {
  return input_ && input_->device()->torch_mode() != avcapture::TorchMode::kOff;
}

bool VideoRecorder::hasTorch() const {
  return input_ && input_->device()->has_torch();
}

void VideoRecorder::queueCleanup() {
  PHONE_LOG(kLogInfo, "%s", "");
}

void VideoRecorder::initializeSession() {
  if (session_)
    return;
  session_ = std::make_shared<avcapture::CaptureSession>();
  session_->set_session_preset(preset_);

  avcapture::CaptureDevice* device =
      avcapture::CaptureDevice::DeviceWithUniqueID(deviceID_);
  frontCamera_ =
      device && device->position() == avcapture::DevicePosition::kFront;
  avcapture::Error error;
  input_ = avcapture::DeviceInput::Create(device, &error);
  // Without a camera the session runs empty: it starts, and reports no
  // format.
  if (input_)
    session_->AddInput(input_);
  else
    PHONE_LOG(kLogError, "%s", error.ToString().c_str());

  output_ = std::make_shared<avcapture::VideoDataOutput>();
  output_->SetSampleBufferDelegate(
      this, std::make_shared<avcapture::SerialQueue>(kQueueName));
  session_->AddOutput(output_);

  previewLayer_ = std::make_unique<avcapture::PreviewLayer>(session_.get());
  previewLayer_->set_video_gravity(
      avcapture::kLayerVideoGravityResizeAspectFill);
  previewLayer_->set_orientation(avcapture::VideoOrientation::kLandscapeRight);

  addNotificationsObserver(
      session_.get(), static_cast<AVCaptureSessionNotificationObserver*>(this));
  addNotificationsObserver(
      input_.get(), static_cast<AVCaptureInputPortNotificationObserver*>(this));
}

void VideoRecorder::uninitializeSession() {
  if (!session_)
    return;
  // Waits for a frame already with the delegate; from here on a new frame fails its Try and is
  // dropped, so no delegate call for a frame runs while the members are cleared.
  pmutex_.Lock();
  removeNotificationsObserver(
      session_.get(), static_cast<AVCaptureSessionNotificationObserver*>(this));
  removeNotificationsObserver(
      input_.get(), static_cast<AVCaptureInputPortNotificationObserver*>(this));
  session_->BeginConfiguration();
  session_->RemoveInput(input_.get());
  session_->RemoveOutput(output_.get());
  session_->CommitConfiguration();
  session_.reset();
  input_.reset();
  // Releasing the output waits for a frame in delivery, which finds the
  // lock held and drops itself.
  output_.reset();
  previewLayer_->set_session(nullptr);
  previewLayer_.reset();
  pmutex_.Unlock();
}

void VideoRecorder::AVCaptureSessionDidStartRunning(
    const avcapture::Notification&) {
  PHONE_LOG(kLogInfo, "AVCaptureSessionDidStartRunning");
  // Cleared first, so a session without an input or a format reports 0 x 0 and code 0 rather than
  // the values of an earlier run.
  videoDimensions_ = {};
  pixelFormat_ = 0;
  if (session_ && !session_->inputs().empty()) {
    const auto& format =
        session_->inputs()[0]->ports()[0]->format_description();
    if (format) {
      videoDimensions_ = format->dimensions;
      pixelFormat_ = format->media_subtype;
    }
  }
  PHONE_LOG(kLogInfo, "Video dimensions: (%d, %d)", videoDimensions_.width,
            videoDimensions_.height);
  PHONE_LOG(kLogInfo, "Camera PixelFormat: '%c%c%c%c' (%#x)",
            CodeChar(pixelFormat_, 24), CodeChar(pixelFormat_, 16),
            CodeChar(pixelFormat_, 8), CodeChar(pixelFormat_, 0), pixelFormat_);
  // Read once, as the atomic pointer may change between the test and the call. The call comes last
  // because the delegate may destroy this recorder in it.
  if (VideoRecorderDelegate* delegate = delegate_)
    delegate->videoRecorderDidStart(this);
}

void VideoRecorder::AVCaptureSessionDidStopRunning(
    const avcapture::Notification&) {
  PHONE_LOG(kLogInfo, "AVCaptureSessionDidStopRunning");
  if (VideoRecorderDelegate* delegate = delegate_)
    delegate->videoRecorderDidStop(this);
}

void VideoRecorder::AVCaptureSessionRuntimeError(
    const avcapture::Notification& notification) {
  PHONE_LOG(kLogInfo, "AVCaptureSessionRuntimeError: %s",
            notification.description().c_str());
}

void VideoRecorder::AVCaptureSessionWasInterrupted(
    const avcapture::Notification&) {
  PHONE_LOG(kLogInfo, "AVCaptureSessionWasInterrupted");
}

void VideoRecorder::AVCaptureSessionInterruptionEnded(
    const avcapture::Notification&) {
  PHONE_LOG(kLogInfo, "AVCaptureSessionInterruptionEnded");
}

void VideoRecorder::AVCaptureInputPortFormatDescriptionDidChange(
    const avcapture::Notification& notification) {
  PHONE_LOG(kLogInfo, "%s", notification.description().c_str());
}

void VideoRecorder::DidOutputSampleBuffer(
    avcapture::VideoDataOutput*,
    const avcapture::SampleBuffer& sample_buffer) {
  // Waiting here would deadlock: the teardown holds the lock while the release of the output waits
  // for this very call to return.
  if (!pmutex_.Try())
    return;
  if (VideoRecorderDelegate* delegate = delegate_)
    delegate->videoRecorder(this, sample_buffer);
  pmutex_.Unlock();
}

}  // namespace phone
