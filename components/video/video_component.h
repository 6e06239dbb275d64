// The host's end of the video channel. Its observers receive every picture
// the phone sends, decoded and turned upright, synchronously on the host's
// main run loop and in the order they were added: the preview bridge, the
// video driver, the snapshot taker and the movie recorder.
#ifndef COMPONENTS_VIDEO_VIDEO_COMPONENT_H_
#define COMPONENTS_VIDEO_VIDEO_COMPONENT_H_

#include "components/video/VideoFrameData.h"

namespace component {

class VideoComponent {
 public:
  class Observer {
   public:
    // `frame` lives only for the call; an observer that needs the picture
    // later copies it. Must not block: the next picture waits for it.
    virtual void videoComponentHasFrame(VideoComponent* /*sender*/,
                                        const VideoFrameData& /*frame*/) {}

   protected:
    // Observers are never deleted through this interface.
    ~Observer() = default;
  };
};

}  // namespace component

#endif  // COMPONENTS_VIDEO_VIDEO_COMPONENT_H_
