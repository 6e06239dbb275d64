// Feeds the video plug-in: writes every picture the video component delivers
// into the shared-memory frame file, fitted into the size that the plug-in
// asked for in the file's header and converted to '2vuy'. The application
// creates one at launch and keeps its mirror flag equal to the user's
// setting. Host main thread.
#ifndef COMPONENTS_VIDEO_HOST_VIDEO_DRIVER_H_
#define COMPONENTS_VIDEO_HOST_VIDEO_DRIVER_H_

#include <memory>

#include "base/shared_memory.h"
#include "components/video/host/video_component.h"
#include "components/video/quartz_video_scaler.h"

namespace component {

class VideoDriver : public VideoComponent::Observer {
 public:
  // Opens or creates the frame file and maps it; without it (logged) every
  // picture is ignored.
  VideoDriver();
  virtual ~VideoDriver();

  VideoDriver(const VideoDriver&) = delete;
  VideoDriver& operator=(const VideoDriver&) = delete;

  // Writes the picture at 352x288 when the header asks for exactly that,
  // else at 320x240; a picture the scaler refuses leaves the file as it
  // was.
  void videoComponentHasFrame(VideoComponent* sender,
                              const VideoFrameData& frame) override;

  // The size the plug-in wrote into the header, as it stands; 0 x 0 without
  // a mapping.
  void ReadSize(int* width, int* height);

  // When set, pictures are written mirrored left to right.
  bool mirror() const { return mirror_; }
  void set_mirror(bool mirror) { mirror_ = mirror; }

 private:
  base::SharedMemory shared_memory_;
  bool mirror_ = false;
  std::unique_ptr<QuartzVideoScaler> scaler_;
  // Kept between pictures, so that its buffer is reused.
  VideoFrameData scaled_;
};

}  // namespace component

#endif  // COMPONENTS_VIDEO_HOST_VIDEO_DRIVER_H_
