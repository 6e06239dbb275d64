/*
 * Wraps a picture's pixels in an image without copying them, and turns an image back into a
 * picture. On the way in the format code becomes a bitmap layout; on the way out the layout is
 * mapped back to a code where one fits.
 */
#include "components/video/frame_image.h"

#include <utility>

#include "base/four_char_code.h"
#include "base/quartz_utils.h"

namespace component {

namespace {

uint32 FormatForLayout(const cg::Image& image, uint32 fallback) {
  if (image.byte_order() != cg::kBitmapByteOrderDefault)
    return fallback;
  switch (image.alpha_info()) {
    case cg::kImageAlphaNoneSkipLast:
      return base::FourCharCode("RGBX");
    case cg::kImageAlphaNoneSkipFirst:
      return base::FourCharCode("XRGB");
    case cg::kImageAlphaPremultipliedFirst:
      return base::FourCharCode("PRGB");
    case cg::kImageAlphaPremultipliedLast:
      return base::FourCharCode("RGBP");
    case cg::kImageAlphaNone:
      return image.bits_per_pixel() == 24 ? 24 : fallback;
    default:
      return fallback;
  }
}

}  // namespace

std::unique_ptr<cg::Image> CreateImageOverFrame(const VideoFrameData& frame) {
  // 32 is the older name of A, R, G, B.
  const uint32 format =
      frame.format == 32 ? base::FourCharCode("ARGB") : frame.format;
  cg::BitmapLayout layout;
  // A negative stride is turned away first, since the cast to size_t below would make it a huge
  // row length.
  if (frame.stride < 0 ||
      !quartz_utils::LayoutForFormat(format, &layout.bits_per_pixel,
                                     &layout.bitmap_info)) {
    return nullptr;
  }
  layout.width = frame.width;
  layout.height = frame.height;
  // A stride of 0 becomes the packed row length: 640 pixels at 32 bits give 640 x 4 = 2560 bytes.
  layout.bytes_per_row = frame.stride
                             ? static_cast<size_t>(frame.stride)
                             : layout.width * (layout.bits_per_pixel / 8);
  return cg::Image::CreateInPlace(layout, frame.data.data(), frame.data.size(),
                                  /*should_interpolate=*/true);
}

void MoveImageToFrame(std::unique_ptr<cg::Image> image, VideoFrameData& out) {
  out.width = static_cast<uint32>(image->width());
  out.height = static_cast<uint32>(image->height());
  out.stride = static_cast<int32>(image->bytes_per_row());
  // The layout has to be read before the next line gives the image away. The old out.format is the
  // fallback.
  out.format = FormatForLayout(*image, out.format);
  out.data = cg::Image::TakeBytes(std::move(image));
}

}  // namespace component
