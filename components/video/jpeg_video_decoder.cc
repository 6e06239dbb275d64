#include "components/video/jpeg_video_decoder.h"

#include <climits>
#include <utility>

#include "base/logging.h"
#include "base/quartz_utils.h"
#include "components/video/frame_image.h"

namespace component {

JPEGVideoDecoder::JPEGVideoDecoder() = default;

JPEGVideoDecoder::~JPEGVideoDecoder() = default;

bool JPEGVideoDecoder::Decode(const VideoFrameData& in, VideoFrameData& out) {
  if (in.data.size() > INT_MAX)
    return false;
  std::unique_ptr<cg::Image> image = quartz_utils::ImageFromBufferJPEG(
      in.data.data(), static_cast<int>(in.data.size()));
  if (!image)
    return false;
  if ((in.width != image->width() || in.height != image->height()) &&
      !size_mismatch_logged_) {
    LOG(WARNING) << "Picture stated as " << in.width << "x" << in.height
                 << " holds a " << image->width() << "x" << image->height()
                 << " JPEG; using the JPEG's size";
    size_mismatch_logged_ = true;
  }
  MoveImageToFrame(std::move(image), out);
  out.key_frame = in.key_frame;
  out.flags = in.flags;
  out.timestamp = in.timestamp;
  return true;
}

}  // namespace component
