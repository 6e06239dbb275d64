// Codes the phone's camera pictures as JPEG at quality 0.4. The camera
// delivers '420v' (the whole camera buffer: its 16-byte big-endian
// descriptor {luma offset, luma row bytes, chroma offset, chroma row
// bytes}, then the planes), 'BGRA' or '2vuy' (rows `stride` bytes apart,
// or without gaps when the stride is 0). One encoder is made per picture
// on the phone's capture queue.
#ifndef COMPONENTS_VIDEO_JPEGVIDEOENCODER_H_
#define COMPONENTS_VIDEO_JPEGVIDEOENCODER_H_

#include "components/video/video_encoder.h"

namespace component {

class JPEGVideoEncoder : public VideoEncoder {
 public:
  static constexpr float kQuality = 0.4f;

  // `out` gets `in`'s size and flags, key frame true, format 'jpeg' and the
  // JPEG bytes; its stride and time stamp are not touched. False, with
  // `out` untouched, for another format, or planes, offsets or row bytes
  // that the data does not hold.
  bool Encode(const VideoFrameData& in, VideoFrameData& out) override;
};

}  // namespace component

#endif  // COMPONENTS_VIDEO_JPEGVIDEOENCODER_H_
