// Where the R, G, B and alpha bytes of one pixel sit for a bitmap layout,
// and the row converters that every reader of unusual layouts shares.
// Internal to the cg layer.
#ifndef PLATFORM_CG_PIXEL_LAYOUT_H_
#define PLATFORM_CG_PIXEL_LAYOUT_H_

#include <cstddef>
#include <cstdint>
#include <optional>

namespace cg {

struct PixelLayout {
  int bytes_per_pixel = 4;
  // Byte offsets inside a pixel; `a` is -1 when the pixel is opaque.
  int r = 0;
  int g = 0;
  int b = 0;
  int a = -1;
  bool premultiplied = false;
};

// Null for a layout this layer does not read.
std::optional<PixelLayout> PixelLayoutFor(size_t bits_per_pixel,
                                          uint32_t bitmap_info);

// One row of `width` pixels to premultiplied A, R, G, B bytes.
void RowToPremultipliedARGB(const PixelLayout& layout,
                            const uint8_t* src,
                            size_t width,
                            uint8_t* dst);
// One row to R, G, B, A bytes with straight (not premultiplied) alpha.
void RowToStraightRGBA(const PixelLayout& layout,
                       const uint8_t* src,
                       size_t width,
                       uint8_t* dst);

}  // namespace cg

#endif  // PLATFORM_CG_PIXEL_LAYOUT_H_
