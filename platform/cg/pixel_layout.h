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

// c x a / 255, rounded to the nearest.
inline uint8_t MultiplyByAlpha(uint8_t c, uint8_t a) {
  return static_cast<uint8_t>((c * a + 127) / 255);
}

// One pixel to premultiplied A, R, G, B bytes.
inline void PixelToPremultipliedARGB(const PixelLayout& layout,
                                     const uint8_t* src,
                                     uint8_t* dst) {
  const uint8_t a = layout.a < 0 ? 255 : src[layout.a];
  dst[0] = a;
  dst[1] = src[layout.r];
  dst[2] = src[layout.g];
  dst[3] = src[layout.b];
  if (!layout.premultiplied && a != 255) {
    for (int i = 1; i < 4; ++i)
      dst[i] = MultiplyByAlpha(dst[i], a);
  }
}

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
