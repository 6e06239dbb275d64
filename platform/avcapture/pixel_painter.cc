/*
 * Writes colours into pixel buffers in each of the three camera formats. FillRect() converts one
 * colour once and repeats it over a clipped rectangle, while PaintFromXRGB() converts a whole
 * picture pixel by pixel and averages the chroma that neighbours share. Both step from row to row
 * by the buffer's own row length, because rows may be padded. They rely on PixelBuffer::Create()
 * having refused odd sides where chroma is shared.
 */
#include "platform/avcapture/pixel_painter.h"

#include <algorithm>

namespace avcapture {

namespace {

struct Yuv {
  uint8_t y;
  uint8_t cb;
  uint8_t cr;
};

// BT.601 in video range, as a camera sensor delivers it: the inverse of
// the phone's luma/chroma to RGB conversion.
Yuv ToYuv(const uint8_t* rgb) {
  const int r = rgb[0];
  const int g = rgb[1];
  const int b = rgb[2];
  // The weights are in 256ths, and adding 128 before the shift rounds to nearest. White gives
  // 56228 >> 8 = 219, plus 16 is 235; black gives 16. Pure red comes out as luma 82, Cb 90 and Cr
  // 240. Chroma sums can be negative, hence the 128 added after the shift.
  return {static_cast<uint8_t>(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16),
          static_cast<uint8_t>(((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128),
          static_cast<uint8_t>(((112 * r - 94 * g - 18 * b + 128) >> 8) + 128)};
}

bool IsLumaChroma(uint32_t format) {
  // Enough of a test because a buffer can only have one of three formats, and the other two both
  // share chroma.
  return format != kPixelFormat32BGRA;
}

}  // namespace

void FillRect(PixelBuffer* buffer,
              int x,
              int y,
              int width,
              int height,
              Rgb colour) {
  const uint32_t format = buffer->pixel_format();
  int x0 = std::max(x, 0);
  int y0 = std::max(y, 0);
  int x1 = std::min(x + width, buffer->width());
  int y1 = std::min(y + height, buffer->height());
  if (IsLumaChroma(format)) {
    // Clearing the low bit rounds down: columns 3 to 8 become 2 to 8, and 2 to 3 become 2 to 2,
    // which paints nothing.
    x0 &= ~1;
    x1 &= ~1;
    // Only '420v' shares chroma between rows, so '2vuy' keeps odd top and bottom edges.
    if (format == kPixelFormat420YpCbCr8BiPlanarVideoRange) {
      y0 &= ~1;
      y1 &= ~1;
    }
  }
  // Also catches rectangles wholly outside the buffer, whose clipped edges cross.
  if (x0 >= x1 || y0 >= y1)
    return;
  const uint8_t rgb[3] = {colour.r, colour.g, colour.b};
  const Yuv yuv = ToYuv(rgb);
  switch (format) {
    case kPixelFormat32BGRA:
      for (int row = y0; row < y1; ++row) {
        uint8_t* p =
            buffer->plane_address(0) + row * buffer->plane_bytes_per_row(0);
        for (int col = x0; col < x1; ++col) {
          p[col * 4] = colour.b;
          p[col * 4 + 1] = colour.g;
          p[col * 4 + 2] = colour.r;
          p[col * 4 + 3] = 255;
        }
      }
      break;
    case kPixelFormat422YpCbCr8:
      for (int row = y0; row < y1; ++row) {
        uint8_t* p =
            buffer->plane_address(0) + row * buffer->plane_bytes_per_row(0);
        // Two pixels take four bytes in the order Cb, Y, Cr, Y, so the pair at column 6 starts at
        // byte 12.
        for (int col = x0; col < x1; col += 2) {
          p[col * 2] = yuv.cb;
          p[col * 2 + 1] = yuv.y;
          p[col * 2 + 2] = yuv.cr;
          p[col * 2 + 3] = yuv.y;
        }
      }
      break;
    case kPixelFormat420YpCbCr8BiPlanarVideoRange:
      for (int row = y0; row < y1; ++row) {
        uint8_t* luma =
            buffer->plane_address(0) + row * buffer->plane_bytes_per_row(0);
        std::fill(luma + x0, luma + x1, yuv.y);
      }
      // Halved rows, but not halved columns: a block's two chroma bytes sit at the same even
      // column as its first luma byte. A fill of rows 4 to 8 touches chroma rows 2 and 3.
      for (int row = y0 / 2; row < y1 / 2; ++row) {
        uint8_t* chroma =
            buffer->plane_address(1) + row * buffer->plane_bytes_per_row(1);
        for (int col = x0; col < x1; col += 2) {
          chroma[col] = yuv.cb;
          chroma[col + 1] = yuv.cr;
        }
      }
      break;
  }
}

void PaintFromXRGB(const uint8_t* xrgb, size_t row_bytes, PixelBuffer* buffer) {
  const int width = buffer->width();
  const int height = buffer->height();
  switch (buffer->pixel_format()) {
    case kPixelFormat32BGRA:
      for (int row = 0; row < height; ++row) {
        const uint8_t* in = xrgb + row * row_bytes;
        uint8_t* out =
            buffer->plane_address(0) + row * buffer->plane_bytes_per_row(0);
        for (int col = 0; col < width; ++col) {
          // The input runs X, R, G, B and the output B, G, R, A, so the colours are reversed and
          // the ignored byte gives way to full opacity.
          out[col * 4] = in[col * 4 + 3];
          out[col * 4 + 1] = in[col * 4 + 2];
          out[col * 4 + 2] = in[col * 4 + 1];
          out[col * 4 + 3] = 255;
        }
      }
      break;
    case kPixelFormat422YpCbCr8:
      // Each pair shares the average of its two chroma values.
      for (int row = 0; row < height; ++row) {
        const uint8_t* in = xrgb + row * row_bytes;
        uint8_t* out =
            buffer->plane_address(0) + row * buffer->plane_bytes_per_row(0);
        for (int col = 0; col < width; col += 2) {
          const Yuv left = ToYuv(in + col * 4 + 1);
          // The offset 5 passes the left pixel's four bytes and the right one's X. Reading the
          // second pixel is within the row because the width is even.
          const Yuv right = ToYuv(in + col * 4 + 5);
          // The added 1 rounds halves up: 90 and 101 give 192 / 2 = 96.
          out[col * 2] = static_cast<uint8_t>((left.cb + right.cb + 1) / 2);
          out[col * 2 + 1] = left.y;
          out[col * 2 + 2] = static_cast<uint8_t>((left.cr + right.cr + 1) / 2);
          out[col * 2 + 3] = right.y;
        }
      }
      break;
    case kPixelFormat420YpCbCr8BiPlanarVideoRange:
      // Each 2x2 block shares the average of its four chroma values.
      for (int row = 0; row < height; row += 2) {
        uint8_t* luma =
            buffer->plane_address(0) + row * buffer->plane_bytes_per_row(0);
        uint8_t* chroma =
            buffer->plane_address(1) + row / 2 * buffer->plane_bytes_per_row(1);
        for (int col = 0; col < width; col += 2) {
          // Summed as int, since four chroma bytes can reach 1020.
          int cb = 0;
          int cr = 0;
          for (int dy = 0; dy < 2; ++dy) {
            for (int dx = 0; dx < 2; ++dx) {
              const Yuv yuv =
                  ToYuv(xrgb + (row + dy) * row_bytes + (col + dx) * 4 + 1);
              // Luma stays separate for each pixel; dy steps to the second row of the block by the
              // padded row length.
              luma[dy * buffer->plane_bytes_per_row(0) + col + dx] = yuv.y;
              cb += yuv.cb;
              cr += yuv.cr;
            }
          }
          // Adding 2 rounds to nearest: 90, 90, 90 and 92 sum to 362, and 364 / 4 gives 91.
          chroma[col] = static_cast<uint8_t>((cb + 2) / 4);
          chroma[col + 1] = static_cast<uint8_t>((cr + 2) / 4);
        }
      }
      break;
  }
}

}  // namespace avcapture
