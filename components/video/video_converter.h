// The interface of the picture converters (turning, scaling) between the
// video component and its consumers. Runs on the host's main thread.
#ifndef COMPONENTS_VIDEO_VIDEO_CONVERTER_H_
#define COMPONENTS_VIDEO_VIDEO_CONVERTER_H_

#include "components/video/VideoFrameData.h"

namespace component {

class VideoConverter {
 public:
  virtual ~VideoConverter() = default;
  // Fills `out` from the raw picture `in`; false, with `out` untouched, when
  // `in`'s pixels cannot be drawn.
  virtual bool Convert(const VideoFrameData& in, VideoFrameData& out) = 0;
};

}  // namespace component

#endif  // COMPONENTS_VIDEO_VIDEO_CONVERTER_H_
