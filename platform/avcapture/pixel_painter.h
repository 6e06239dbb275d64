// Paints camera pictures in the camera formats: the synthetic camera's test
// pattern and the image-file camera's picture. Luma and chroma are BT.601
// in video range, as a camera delivers them.
#ifndef PLATFORM_AVCAPTURE_PIXEL_PAINTER_H_
#define PLATFORM_AVCAPTURE_PIXEL_PAINTER_H_

#include <cstddef>
#include <cstdint>

#include "platform/avcapture/pixel_buffer.h"

namespace avcapture {

struct Rgb {
  uint8_t r = 0;
  uint8_t g = 0;
  uint8_t b = 0;
};

// Fills the rectangle, clipped to the buffer, with one colour. For the
// luma/chroma formats its edges are moved down to even numbers, so that
// it covers whole chroma blocks.
void FillRect(PixelBuffer* buffer,
              int x,
              int y,
              int width,
              int height,
              Rgb colour);

// Converts a picture of the buffer's size from 4-byte pixels X, R, G, B
// (the first byte ignored), rows `row_bytes` apart.
void PaintFromXRGB(const uint8_t* xrgb, size_t row_bytes, PixelBuffer* buffer);

}  // namespace avcapture

#endif  // PLATFORM_AVCAPTURE_PIXEL_PAINTER_H_
