// The interface through which the video component turns an encoded picture
// into raw pixels. Runs on the host's main thread.
#ifndef COMPONENTS_VIDEO_VIDEO_DECODER_H_
#define COMPONENTS_VIDEO_VIDEO_DECODER_H_

#include "components/video/VideoFrameData.h"

namespace component {

class VideoDecoder {
 public:
  virtual ~VideoDecoder() = default;
  // Fills `out` from the encoded `in`; false, with `out` untouched, when
  // `in` cannot be decoded.
  virtual bool Decode(const VideoFrameData& in, VideoFrameData& out) = 0;
};

}  // namespace component

#endif  // COMPONENTS_VIDEO_VIDEO_DECODER_H_
