// Decodes the phone's JPEG pictures into 'RGBX' pixels (R, G, B, X; rows
// width x 4 bytes apart, greyscale pictures included). Made by the video
// component on its first JPEG picture and kept for its lifetime, with one
// decoder handle for all pictures; host main thread.
#ifndef COMPONENTS_VIDEO_JPEG_VIDEO_DECODER_H_
#define COMPONENTS_VIDEO_JPEG_VIDEO_DECODER_H_

#include "components/video/video_decoder.h"
#include "platform/cg/image_codec.h"

namespace component {

class JPEGVideoDecoder : public VideoDecoder {
 public:
  JPEGVideoDecoder();
  ~JPEGVideoDecoder() override;

  // `out` gets the pixels with the decoded picture's own size (a picture
  // that states another size is trusted no further; the first such picture
  // is logged), its stride and format, and `in`'s key-frame flag, flags and
  // time stamp. The pixels are decoded straight into `out`'s buffer, so a
  // caller that keeps `out` between pictures of one size costs no
  // allocation. False for undecodable data or a picture above 8192 on a
  // side; `out` is then untouched, except its pixels when the damage lies
  // past the headers.
  bool Decode(const VideoFrameData& in, VideoFrameData& out) override;

 private:
  cg::JPEGDecoder jpeg_;
  bool size_mismatch_logged_ = false;
};

}  // namespace component

#endif  // COMPONENTS_VIDEO_JPEG_VIDEO_DECODER_H_
