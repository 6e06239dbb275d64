#include "base/color_utils.h"

#include <algorithm>

namespace color_utils {

namespace {

unsigned char ClampVideoRange(float value) {
  if (value > 235)
    return 235;
  if (value < 15)
    return 15;
  return static_cast<unsigned char>(value);
}

unsigned char ClampByte(int value) {
  return static_cast<unsigned char>(std::clamp(value, 0, 255));
}

// Video-range Y'CbCr to RGB in integer arithmetic.
void YCbCrToRGB(int y, int cb, int cr, char* rgb) {
  const int luma = 298 * (y - 16);
  cb -= 128;
  cr -= 128;
  rgb[0] = static_cast<char>(ClampByte((luma + 409 * cr + 128) >> 8));
  rgb[1] =
      static_cast<char>(ClampByte((luma - 100 * cb - 208 * cr + 128) >> 8));
  rgb[2] = static_cast<char>(ClampByte((luma + 516 * cb + 128) >> 8));
}

int Byte(const char* p) {
  return static_cast<unsigned char>(*p);
}

}  // namespace

void __RGB888toYUV444(const unsigned char* rgb,
                      unsigned char* y,
                      unsigned char* cb,
                      unsigned char* cr) {
  const float r = rgb[0], g = rgb[1], b = rgb[2];
  *y = ClampVideoRange(0.299f * r + 0.587f * g + 0.114f * b);
  *cb = ClampVideoRange(-0.169f * r - 0.331f * g + 0.499f * b + 128);
  *cr = ClampVideoRange(0.499f * r - 0.418f * g - 0.0813f * b + 128);
}

int ARGBtoYUV422(const char* src, char* dst, int width, int height) {
  const int size = width * 2 * height;
  if (!src || !dst)
    return size;
  for (int row = 0; row < height; ++row) {
    // Rows are addressed from their index so that an odd width cannot shear
    // the picture.
    const unsigned char* in =
        reinterpret_cast<const unsigned char*>(src) + row * width * 4;
    char* out = dst + row * width * 2;
    for (int pair = 0; pair < width / 2; ++pair, in += 8, out += 4) {
      unsigned char y0, cb0, cr0, y1, cb1, cr1;
      __RGB888toYUV444(in + 1, &y0, &cb0, &cr0);
      __RGB888toYUV444(in + 5, &y1, &cb1, &cr1);
      out[0] = static_cast<char>((cb0 + cb1) >> 1);
      out[1] = static_cast<char>(y0);
      out[2] = static_cast<char>((cr0 + cr1) >> 1);
      out[3] = static_cast<char>(y1);
    }
  }
  return size;
}

int YUV420BiPlanarToRGB(const char* y_plane,
                        const char* cbcr_plane,
                        char* dst,
                        int width,
                        int height) {
  for (int row = 0; row < height / 2 * 2; row += 2) {
    const char* luma = y_plane + row * width;
    const char* chroma = cbcr_plane + row / 2 * width;
    char* out = dst + row * width * 3;
    for (int col = 0; col < width / 2 * 2; col += 2) {
      const int cb = Byte(chroma + col);
      const int cr = Byte(chroma + col + 1);
      YCbCrToRGB(Byte(luma + col), cb, cr, out + col * 3);
      YCbCrToRGB(Byte(luma + col + 1), cb, cr, out + col * 3 + 3);
      YCbCrToRGB(Byte(luma + width + col), cb, cr, out + (width + col) * 3);
      YCbCrToRGB(Byte(luma + width + col + 1), cb, cr,
                 out + (width + col) * 3 + 3);
    }
  }
  return height * width * 3;
}

int YUV422toRGB(const char* src, char* dst, int width, int height) {
  for (int row = 0; row < height / 2 * 2; ++row) {
    const char* in = src + row * width * 2;
    char* out = dst + row * width * 3;
    for (int col = 0; col < width / 2 * 2; col += 2) {
      const char* pair = in + col * 2;
      const int cb = Byte(pair), cr = Byte(pair + 2);
      YCbCrToRGB(Byte(pair + 1), cb, cr, out + col * 3);
      YCbCrToRGB(Byte(pair + 3), cb, cr, out + col * 3 + 3);
    }
  }
  return height * width * 3;
}

}  // namespace color_utils
