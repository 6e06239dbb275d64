/*
 * Makes images from raw bytes once a shared check has shown that the layout is readable and the
 * bytes reach the last pixel. Copied and handed-over pixels both end in CreateWithPixels, which
 * stores the vector in the image; in-place images leave that vector empty and only point at the
 * caller's bytes. TakeBytes later tells the two kinds apart by that emptiness.
 */
#include "platform/cg/image.h"

#include <utility>

#include "platform/cg/pixel_layout.h"

namespace cg {

namespace {

bool BytesFitLayout(const BitmapLayout& layout,
                    const void* data,
                    size_t length) {
  const std::optional<PixelLayout> pixel =
      PixelLayoutFor(layout.bits_per_pixel, layout.bitmap_info);
  if (!pixel || !data || layout.width == 0 || layout.height == 0 ||
      layout.width > kMaxImageSide || layout.height > kMaxImageSide) {
    return false;
  }
  // Cannot overflow, since the width is already capped at kMaxImageSide.
  const size_t row = layout.width * pixel->bytes_per_pixel;
  // The last row may lack its padding. With 2 x 3 pixels of 4 bytes and rows 12 apart, row is 8
  // and 32 bytes are enough: (32 - 8) / 12 = 2 = height - 1. With 31 bytes the quotient is 1 and
  // the layout is refused.
  if (layout.bytes_per_row < row || length < row)
    return false;
  // bytes_per_row * (height - 1) + row <= length, without overflow.
  return layout.height - 1 <= (length - row) / layout.bytes_per_row;
}

}  // namespace

// static
std::unique_ptr<Image> Image::CreateCopy(const BitmapLayout& layout,
                                         const void* data,
                                         size_t length,
                                         bool should_interpolate) {
  if (!BytesFitLayout(layout, data, length))
    return nullptr;
  const char* bytes = static_cast<const char*>(data);
  return CreateWithPixels(layout, std::vector<char>(bytes, bytes + length),
                          should_interpolate);
}

// static
std::unique_ptr<Image> Image::CreateInPlace(const BitmapLayout& layout,
                                            const void* data,
                                            size_t length,
                                            bool should_interpolate) {
  if (!BytesFitLayout(layout, data, length))
    return nullptr;
  return std::unique_ptr<Image>(new Image(layout, {},
                                          static_cast<const uint8_t*>(data),
                                          length, should_interpolate));
}

// static
std::unique_ptr<Image> Image::CreateWithPixels(const BitmapLayout& layout,
                                               std::vector<char> pixels,
                                               bool should_interpolate) {
  if (!BytesFitLayout(layout, pixels.data(), pixels.size()))
    return nullptr;
  // Pointer and length are read before the move empties `pixels`. Moving a vector hands over its
  // heap buffer, so the pointer stays valid inside the new image.
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(pixels.data());
  const size_t length = pixels.size();
  return std::unique_ptr<Image>(
      new Image(layout, std::move(pixels), bytes, length, should_interpolate));
}

Image::Image(const BitmapLayout& layout,
             std::vector<char> owned,
             const uint8_t* bytes,
             size_t length,
             bool should_interpolate)
    : layout_(layout),
      owned_(std::move(owned)),
      bytes_(bytes),
      length_(length),
      should_interpolate_(should_interpolate) {}

Image::~Image() = default;

// static
std::vector<char> Image::TakeBytes(std::unique_ptr<Image> image) {
  // An owning image is never empty here, because the layout check demands at least one row of
  // bytes.
  if (!image->owned_.empty())
    return std::move(image->owned_);
  const char* bytes = reinterpret_cast<const char*>(image->bytes_);
  return std::vector<char>(bytes, bytes + image->length_);
}

}  // namespace cg
