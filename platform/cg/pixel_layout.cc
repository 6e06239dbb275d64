/*
 * Translates a bitmap's bits per pixel and info flags into byte offsets, then uses those offsets
 * to convert rows. PixelLayoutFor has to accept the layout first; the row converters take its
 * result and do no checks of their own. An alpha offset of -1 means an opaque pixel, which lets
 * padded 32-bit formats and 24-bit ones share the same loops.
 */
#include "platform/cg/pixel_layout.h"

#include <algorithm>

#include "platform/cg/image.h"

namespace cg {

namespace {

uint8_t Unpremultiply(uint8_t c, uint8_t a) {
  // Alpha 0 carries no colour and would divide by zero. Adding a / 2 rounds to the nearest, and
  // the cap catches colours above their alpha: c = 200 with a = 100 gives 510, held to 255.
  if (a == 0)
    return 0;
  return static_cast<uint8_t>(std::min(255, (c * 255 + a / 2) / a));
}

}  // namespace

std::optional<PixelLayout> PixelLayoutFor(size_t bits_per_pixel,
                                          uint32_t bitmap_info) {
  if (bitmap_info & ~(kBitmapAlphaInfoMask | kBitmapByteOrderMask))
    return std::nullopt;
  const uint32_t alpha = bitmap_info & kBitmapAlphaInfoMask;
  const uint32_t order = bitmap_info & kBitmapByteOrderMask;
  if (bits_per_pixel == 24) {
    if (alpha != kImageAlphaNone || order != kBitmapByteOrderDefault)
      return std::nullopt;
    return PixelLayout{3, 0, 1, 2, -1, false};
  }
  if (bits_per_pixel != 32 ||
      (order != kBitmapByteOrderDefault && order != kBitmapByteOrder32Big &&
       order != kBitmapByteOrder32Little)) {
    return std::nullopt;
  }
  bool alpha_first;
  switch (alpha) {
    case kImageAlphaPremultipliedFirst:
    case kImageAlphaFirst:
    case kImageAlphaNoneSkipFirst:
      alpha_first = true;
      break;
    case kImageAlphaPremultipliedLast:
    case kImageAlphaLast:
    case kImageAlphaNoneSkipLast:
      alpha_first = false;
      break;
    default:
      return std::nullopt;
  }
  // In memory order for the default (big-endian) byte order; a 32-bit
  // little-endian word reverses the four bytes.
  int offsets[4] = {0, 1, 2, 3};  // A, R, G, B
  if (!alpha_first)
    offsets[0] = 3, offsets[1] = 0, offsets[2] = 1, offsets[3] = 2;
  // Premultiplied-last, for example, starts as R, G, B, A and becomes A, B, G, R, so alpha moves
  // from offset 3 to 0.
  if (order == kBitmapByteOrder32Little) {
    for (int& offset : offsets)
      offset = 3 - offset;
  }
  const bool skip =
      alpha == kImageAlphaNoneSkipFirst || alpha == kImageAlphaNoneSkipLast;
  return PixelLayout{4,
                     offsets[1],
                     offsets[2],
                     offsets[3],
                     skip ? -1 : offsets[0],
                     alpha == kImageAlphaPremultipliedFirst ||
                         alpha == kImageAlphaPremultipliedLast};
}

// dst needs width * 4 bytes even for 3-byte sources, and must not overlap src, since a pixel's
// alpha is written before its colours are read.
void RowToPremultipliedARGB(const PixelLayout& layout,
                            const uint8_t* src,
                            size_t width,
                            uint8_t* dst) {
  for (size_t i = 0; i < width; ++i, src += layout.bytes_per_pixel, dst += 4)
    PixelToPremultipliedARGB(layout, src, dst);
}

void RowToStraightRGBA(const PixelLayout& layout,
                       const uint8_t* src,
                       size_t width,
                       uint8_t* dst) {
  for (size_t i = 0; i < width; ++i, src += layout.bytes_per_pixel, dst += 4) {
    const uint8_t a = layout.a < 0 ? 255 : src[layout.a];
    uint8_t r = src[layout.r];
    uint8_t g = src[layout.g];
    uint8_t b = src[layout.b];
    // Dividing by an alpha of 255 would change nothing, so opaque pixels skip it.
    if (layout.premultiplied && a != 255) {
      r = Unpremultiply(r, a);
      g = Unpremultiply(g, a);
      b = Unpremultiply(b, a);
    }
    dst[0] = r;
    dst[1] = g;
    dst[2] = b;
    dst[3] = a;
  }
}

}  // namespace cg
