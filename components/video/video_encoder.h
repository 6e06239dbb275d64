// The interface through which the phone's video component turns a raw
// camera picture into an encoded one. Runs on the phone's capture queue.
#ifndef COMPONENTS_VIDEO_VIDEO_ENCODER_H_
#define COMPONENTS_VIDEO_VIDEO_ENCODER_H_

#include "components/video/VideoFrameData.h"

namespace component {

class VideoEncoder {
 public:
  virtual ~VideoEncoder() = default;
  // Fills `out` from the raw `in`; false, with `out` untouched, when `in`
  // cannot be encoded.
  virtual bool Encode(const VideoFrameData& in, VideoFrameData& out) = 0;
};

}  // namespace component

#endif  // COMPONENTS_VIDEO_VIDEO_ENCODER_H_
