/*
 * Ties a layer to at most one capture session and holds the latest frame under a mutex.
 */
#include "platform/avcapture/preview_layer.h"

#include "platform/avcapture/capture_session.h"

namespace avcapture {

PreviewLayer::PreviewLayer(CaptureSession* session) {
  set_session(session);
}

PreviewLayer::~PreviewLayer() {
  set_session(nullptr);
}

void PreviewLayer::set_session(CaptureSession* session) {
  // Detaching comes first, so the old session must still exist here; the destructor takes this
  // path with null.
  if (session_)
    session_->DetachLayer(this);
  session_ = session;
  if (session_)
    session_->AttachLayer(this);
}

std::shared_ptr<const SampleBuffer> PreviewLayer::last_frame() const {
  std::lock_guard<std::mutex> lock(frame_mutex_);
  // The returned reference keeps the frame alive after a newer one replaces it.
  return last_frame_;
}

void PreviewLayer::SetLastFrame(std::shared_ptr<const SampleBuffer> frame) {
  std::lock_guard<std::mutex> lock(frame_mutex_);
  last_frame_ = std::move(frame);
}

}  // namespace avcapture
