// Codes the phone's camera pictures as JPEG at quality 0.4. The camera
// delivers '420v' (the whole camera buffer: its 16-byte big-endian
// descriptor {luma offset, luma row bytes, chroma offset, chroma row
// bytes}, then the planes), 'BGRA' or '2vuy' (rows `stride` bytes apart,
// or without gaps when the stride is 0). A '420v' picture of even width and
// height is coded straight from its planes, brought to full range; others
// go through R, G, B. The phone's video component keeps one encoder on its
// capture queue; it keeps its buffers and its coder while the picture size
// stays, so a steady stream allocates nothing.
#ifndef COMPONENTS_VIDEO_JPEGVIDEOENCODER_H_
#define COMPONENTS_VIDEO_JPEGVIDEOENCODER_H_

#include <memory>
#include <vector>

#include "components/video/video_encoder.h"
#include "platform/cg/image.h"
#include "platform/cg/image_codec.h"

namespace component {

class JPEGVideoEncoder : public VideoEncoder {
 public:
  static constexpr float kQuality = 0.4f;

  JPEGVideoEncoder();
  ~JPEGVideoEncoder() override;
  JPEGVideoEncoder(const JPEGVideoEncoder&) = delete;
  JPEGVideoEncoder& operator=(const JPEGVideoEncoder&) = delete;

  // `out` gets `in`'s size and flags, key frame true, format 'jpeg' and the
  // JPEG bytes; its stride and time stamp are not touched. False, with
  // `out` untouched, for another format, or planes, offsets or row bytes
  // that the data does not hold.
  bool Encode(const VideoFrameData& in, VideoFrameData& out) override;

 private:
  bool Code(const VideoFrameData& in, std::vector<char>* jpeg);
  bool CodeFrom420vPlanes(const VideoFrameData& frame, std::vector<char>* jpeg);
  std::unique_ptr<cg::Image> ImageFrom420v(const VideoFrameData& frame);
  std::unique_ptr<cg::Image> ImageFrom2vuy(const VideoFrameData& frame);

  cg::JPEGEncoder jpeg_;
  // The picture as full-range planes.
  std::vector<unsigned char> luma_;
  std::vector<unsigned char> cb_;
  std::vector<unsigned char> cr_;
  // The picture as RGB, and planes whose rows had gaps, gathered.
  std::vector<char> pixels_;
  std::vector<char> luma_rows_;
  std::vector<char> chroma_rows_;
};

}  // namespace component

#endif  // COMPONENTS_VIDEO_JPEGVIDEOENCODER_H_
