// Decodes the phone's JPEG pictures into 'RGBX' pixels (R, G, B, X; rows
// width x 4 bytes apart, greyscale pictures included). Made by the video
// component on its first JPEG picture and kept for its lifetime; host main
// thread.
#ifndef COMPONENTS_VIDEO_JPEG_VIDEO_DECODER_H_
#define COMPONENTS_VIDEO_JPEG_VIDEO_DECODER_H_

#include "components/video/video_decoder.h"

namespace component {

class JPEGVideoDecoder : public VideoDecoder {
 public:
  JPEGVideoDecoder();
  ~JPEGVideoDecoder() override;

  // `out` gets the pixels with the decoded picture's own size (a picture
  // that states another size is trusted no further; the first such picture
  // is logged), its stride and format, and `in`'s key-frame flag, flags and
  // time stamp. False for undecodable data or a picture above 8192 on a
  // side.
  bool Decode(const VideoFrameData& in, VideoFrameData& out) override;

 private:
  bool size_mismatch_logged_ = false;
};

}  // namespace component

#endif  // COMPONENTS_VIDEO_JPEG_VIDEO_DECODER_H_
