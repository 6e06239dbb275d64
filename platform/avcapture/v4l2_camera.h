// Real cameras through Video4Linux2: each capture node /dev/video0 to
// /dev/video63 that is present when the backend is made is one camera.
// NV12 is delivered as '420v' and YUYV as '2vuy'; the driver picks the
// size nearest to the preset's, and the stream reports what it picked.
#ifndef PLATFORM_AVCAPTURE_V4L2_CAMERA_H_
#define PLATFORM_AVCAPTURE_V4L2_CAMERA_H_

#include <memory>
#include <string>
#include <vector>

#include "platform/avcapture/camera_backend.h"

namespace avcapture {

class V4L2CameraBackend : public CameraBackend {
 public:
  V4L2CameraBackend();

  std::vector<CameraDescription> Cameras() override { return cameras_; }
  std::unique_ptr<CameraStream> Open(const std::string& unique_id,
                                     const std::string& preset,
                                     FrameCallback on_frame,
                                     StreamErrorCallback on_error,
                                     Error* error) override;

 private:
  // The unique id of each camera is its device path.
  std::vector<CameraDescription> cameras_;
};

}  // namespace avcapture

#endif  // PLATFORM_AVCAPTURE_V4L2_CAMERA_H_
