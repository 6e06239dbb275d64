// Shows a session's camera: the layer keeps the newest frame of the session
// it is attached to, for the phone's camera screen to draw. Set-up on the
// main thread; frames are read from any thread.
#ifndef PLATFORM_AVCAPTURE_PREVIEW_LAYER_H_
#define PLATFORM_AVCAPTURE_PREVIEW_LAYER_H_

#include <memory>
#include <mutex>
#include <string>

#include "platform/avcapture/pixel_buffer.h"

namespace avcapture {

class CaptureSession;

inline constexpr char kLayerVideoGravityResizeAspectFill[] =
    "AVLayerVideoGravityResizeAspectFill";

enum class VideoOrientation {
  kPortrait = 1,
  kPortraitUpsideDown = 2,
  kLandscapeRight = 3,
  kLandscapeLeft = 4,
};

class PreviewLayer {
 public:
  explicit PreviewLayer(CaptureSession* session);
  ~PreviewLayer();
  PreviewLayer(const PreviewLayer&) = delete;
  PreviewLayer& operator=(const PreviewLayer&) = delete;

  CaptureSession* session() const { return session_; }
  // Null detaches the layer; the last frame stays.
  void set_session(CaptureSession* session);

  const std::string& video_gravity() const { return video_gravity_; }
  void set_video_gravity(std::string gravity) {
    video_gravity_ = std::move(gravity);
  }
  VideoOrientation orientation() const { return orientation_; }
  void set_orientation(VideoOrientation orientation) {
    orientation_ = orientation;
  }

  // Null before the first frame. Any thread.
  std::shared_ptr<const SampleBuffer> last_frame() const;

 private:
  friend class CaptureSession;

  // The session's camera thread.
  void SetLastFrame(std::shared_ptr<const SampleBuffer> frame);

  CaptureSession* session_ = nullptr;
  std::string video_gravity_;
  VideoOrientation orientation_ = VideoOrientation::kPortrait;
  mutable std::mutex frame_mutex_;
  std::shared_ptr<const SampleBuffer> last_frame_;
};

}  // namespace avcapture

#endif  // PLATFORM_AVCAPTURE_PREVIEW_LAYER_H_
