// Where pictures meet the drawing layer: images over a picture's pixels and
// pictures from images. The decoder, the converters and the frame utilities
// all go through here, so every one of them checks a picture's stride and
// length the same way before reading it.
#ifndef COMPONENTS_VIDEO_FRAME_IMAGE_H_
#define COMPONENTS_VIDEO_FRAME_IMAGE_H_

#include <memory>

#include "components/video/VideoFrameData.h"
#include "platform/cg/image.h"

namespace component {

// An image reading `frame`'s pixels in place; `frame` must outlive it
// unchanged. Formats 'BGRA', 24, 'RGBX', 'XRGB', 'PRGB' and A, R, G, B as
// both 32 and 'ARGB'; a stride of 0 means rows without gaps. Null for any
// other format, or when stride x (height - 1) + width x bytes per pixel
// exceeds the data.
std::unique_ptr<cg::Image> CreateImageOverFrame(const VideoFrameData& frame);

// Moves the image's bytes into `out` (without a copy when the image owns
// them) with its size and stride, and its format when the layout has a code
// ('RGBX', 'XRGB', 'PRGB', 'RGBP' or 24, in the default byte order);
// otherwise the format stays as it was.
void MoveImageToFrame(std::unique_ptr<cg::Image> image, VideoFrameData& out);

}  // namespace component

#endif  // COMPONENTS_VIDEO_FRAME_IMAGE_H_
