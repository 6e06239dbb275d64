/*
 * Decodes a JPEG into the caller's buffer, then describes the pixels from the layout the codec
 * returns, not from the size stated by the sender. A turn asked for in the flags is passed on, not
 * applied.
 */
#include "components/video/jpeg_video_decoder.h"

#include "base/four_char_code.h"
#include "base/logging.h"

namespace component {

JPEGVideoDecoder::JPEGVideoDecoder() = default;

JPEGVideoDecoder::~JPEGVideoDecoder() = default;

bool JPEGVideoDecoder::Decode(const VideoFrameData& in, VideoFrameData& out) {
  const std::optional<cg::BitmapLayout> layout =
      jpeg_.DecodeInto(in.data.data(), in.data.size(), &out.data);
  if (!layout)
    return false;
  // Logged once per decoder, so a later mismatch of a different size is silent too.
  if ((in.width != layout->width || in.height != layout->height) &&
      !size_mismatch_logged_) {
    LOG(WARNING) << "Picture stated as " << in.width << "x" << in.height
                 << " holds a " << layout->width << "x" << layout->height
                 << " JPEG; using the JPEG's size";
    size_mismatch_logged_ = true;
  }

  out.width = static_cast<uint32>(layout->width);
  out.height = static_cast<uint32>(layout->height);
  out.stride = static_cast<int32>(layout->bytes_per_row);
  out.format = base::FourCharCode("RGBX");
  out.key_frame = in.key_frame;
  out.flags = in.flags;
  out.timestamp = in.timestamp;
  return true;
}

}  // namespace component
