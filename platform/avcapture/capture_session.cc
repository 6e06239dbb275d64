/*
 * Keeps at most one camera stream, matched to the session's input, preset and running state. Input
 * and preset changes go through Changed, which waits for an open configuration block to end and
 * then has ApplyConfiguration reopen or close the stream. Frames take another path: the camera's
 * thread enters OnFrame, which hands them to outputs and layers under `sinks_mutex_`.
 * Notifications from either thread are queued on the main run loop.
 */
#include "platform/avcapture/capture_session.h"

#include <algorithm>

#include "platform/avcapture/capture_device.h"
#include "platform/avcapture/notification_center.h"
#include "platform/cf/run_loop.h"

namespace avcapture {

CaptureSession::CaptureSession() : preset_(kSessionPresetHigh) {}

CaptureSession::~CaptureSession() {
  // The stream must end first: its callbacks use the mutex and the sinks, which as later members
  // would be destroyed before it. With it gone, no camera thread reads `layers_`, so the loop
  // needs no lock.
  stream_.reset();
  for (PreviewLayer* layer : layers_)
    layer->session_ = nullptr;
}

void CaptureSession::set_session_preset(const std::string& preset) {
  preset_ = preset;
  Changed();
}

void CaptureSession::BeginConfiguration() {
  ++configuring_;
}

void CaptureSession::CommitConfiguration() {
  // Blocks nest: after two Begins the first commit takes the count from 2 to 1 and returns, and
  // the second reaches 0 and applies the changes. A commit without a Begin is ignored.
  if (configuring_ == 0 || --configuring_ > 0)
    return;
  if (changed_while_configuring_) {
    changed_while_configuring_ = false;
    Changed();
  }
}

bool CaptureSession::AddInput(std::shared_ptr<DeviceInput> input) {
  if (!input || !inputs_.empty())
    return false;
  inputs_.push_back(std::move(input));
  Changed();
  return true;
}

void CaptureSession::RemoveInput(const DeviceInput* input) {
  if (std::erase_if(inputs_,
                    [input](const auto& i) { return i.get() == input; }))
    Changed();
}

bool CaptureSession::AddOutput(std::shared_ptr<VideoDataOutput> output) {
  // Outputs do not affect how the camera is opened, so Changed is not called.
  std::lock_guard<std::mutex> lock(sinks_mutex_);
  if (!output ||
      std::find(outputs_.begin(), outputs_.end(), output) != outputs_.end())
    return false;
  outputs_.push_back(std::move(output));
  return true;
}

void CaptureSession::RemoveOutput(const VideoDataOutput* output) {
  // OnFrame holds this lock while it offers a frame, so once this method returns the output is
  // offered no more.
  std::lock_guard<std::mutex> lock(sinks_mutex_);
  std::erase_if(outputs_,
                [output](const auto& o) { return o.get() == output; });
}

void CaptureSession::StartRunning() {
  if (running_)
    return;
  // Set before ApplyConfiguration, which opens a camera only when it sees the session running.
  running_ = true;
  if (!ApplyConfiguration()) {
    running_ = false;
    return;
  }
  PostNotification(kCaptureSessionDidStartRunningNotification, this, {});
}

void CaptureSession::StopRunning() {
  if (!running_)
    return;
  running_ = false;
  ApplyConfiguration();
  PostNotification(kCaptureSessionDidStopRunningNotification, this, {});
}

void CaptureSession::AttachLayer(PreviewLayer* layer) {
  std::lock_guard<std::mutex> lock(sinks_mutex_);
  layers_.push_back(layer);
}

void CaptureSession::DetachLayer(PreviewLayer* layer) {
  std::lock_guard<std::mutex> lock(sinks_mutex_);
  std::erase(layers_, layer);
}

void CaptureSession::Changed() {
  if (configuring_) {
    changed_while_configuring_ = true;
    return;
  }
  if (running_)
    ApplyConfiguration();
}

bool CaptureSession::ApplyConfiguration() {
  DeviceInput* input =
      running_ && !inputs_.empty() ? inputs_[0].get() : nullptr;
  if (stream_ && input && stream_camera_ == input->device()->unique_id() &&
      stream_preset_ == preset_)
    return true;
  // The old stream ends before a new one opens the camera.
  stream_.reset();
  if (!input)
    return true;
  Error error;
  stream_ = GetCameraBackend()->Open(
      input->device()->unique_id(), preset_,
      [this](std::shared_ptr<const PixelBuffer> pixels) {
        OnFrame(std::move(pixels));
      },
      [this](const Error& failure) { OnStreamError(failure); }, &error);
  if (!stream_) {
    PostNotification(kCaptureSessionRuntimeErrorNotification, this,
                     error.ToString());
    return false;
  }
  stream_camera_ = input->device()->unique_id();
  stream_preset_ = preset_;
  InputPort* port = input->ports()[0];
  const FormatDescription format = stream_->format();
  // Compares formats, not presets: going from kSessionPresetHigh to kSessionPreset640x480 reopens
  // the camera, yet both ask for 640x480, so if the stream's format stays the same nothing is
  // posted.
  const bool format_changed =
      !port->format_ ||
      port->format_->dimensions.width != format.dimensions.width ||
      port->format_->dimensions.height != format.dimensions.height ||
      port->format_->media_subtype != format.media_subtype;
  port->format_ = format;
  if (format_changed) {
    PostNotification(kCaptureInputPortFormatDescriptionDidChangeNotification,
                     port, {});
  }
  return true;
}

void CaptureSession::OnFrame(std::shared_ptr<const PixelBuffer> pixels) {
  auto sample = std::make_shared<const SampleBuffer>(std::move(pixels));
  // Held through the whole hand-out, so a sink must not add or remove sinks from within Offer or
  // SetLastFrame: this mutex is not recursive.
  std::lock_guard<std::mutex> lock(sinks_mutex_);
  for (const auto& output : outputs_)
    output->Offer(sample);
  for (PreviewLayer* layer : layers_)
    layer->SetLastFrame(sample);
}

void CaptureSession::OnStreamError(const Error& error) {
  PostNotification(kCaptureSessionRuntimeErrorNotification, this,
                   error.ToString());
}

void CaptureSession::PostNotification(const char* name,
                                      const void* object,
                                      std::string error) const {
  // Checked on the main thread, where the session is also destroyed, so it cannot vanish between
  // the check and the post.
  std::weak_ptr<int> alive = alive_;
  Notification notification{name, object, std::move(error)};
  cf::RunLoop::Main()->Post([alive, notification] {
    if (alive.lock())
      NotificationCenter::Default()->Post(notification);
  });
}

}  // namespace avcapture
