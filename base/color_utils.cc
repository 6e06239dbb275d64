#include "base/color_utils.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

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

// Video-range Y'CbCr to RGB in integer arithmetic. Inlined into the row
// loops, which are vectorised only then.
[[gnu::always_inline]] inline void YCbCrToRGB(int y,
                                              int cb,
                                              int cr,
                                              char* rgb) {
  const int luma = 298 * (y - 16);
  cb -= 128;
  cr -= 128;
  rgb[0] = static_cast<char>(ClampByte((luma + 409 * cr + 128) >> 8));
  rgb[1] =
      static_cast<char>(ClampByte((luma - 100 * cb - 208 * cr + 128) >> 8));
  rgb[2] = static_cast<char>(ClampByte((luma + 516 * cb + 128) >> 8));
}

// The 4:2:2 row runs, the same code compiled for SSE2 and for AVX2: each
// namespace gives it its vector types, the clamp to 15..235 (compilers do
// not turn a conditional into the minimum and maximum instructions, which
// treat NaN differently), the even words of two vectors and the target.
namespace baseline {
typedef int32_t Ints __attribute__((vector_size(16)));
typedef float Floats __attribute__((vector_size(16)));
typedef uint64_t Pairs __attribute__((vector_size(16)));
[[gnu::always_inline]] inline Floats Clamp(Floats v) {
  return _mm_min_ps(_mm_max_ps(v, _mm_set1_ps(15)), _mm_set1_ps(235));
}
[[gnu::always_inline]] inline Ints EvenWords(Ints a, Ints b) {
  return __builtin_shufflevector(a, b, 0, 2, 4, 6);
}
#define RUNS_TARGET
#include "base/argb_to_yuv422_runs.inc"
#undef RUNS_TARGET
}  // namespace baseline

namespace avx2 {
typedef int32_t Ints __attribute__((vector_size(32)));
typedef float Floats __attribute__((vector_size(32)));
typedef uint64_t Pairs __attribute__((vector_size(32)));
[[gnu::always_inline, gnu::target("avx2")]] inline Floats Clamp(Floats v) {
  return _mm256_min_ps(_mm256_max_ps(v, _mm256_set1_ps(15)),
                       _mm256_set1_ps(235));
}
[[gnu::always_inline, gnu::target("avx2")]] inline Ints EvenWords(Ints a,
                                                                  Ints b) {
  return __builtin_shufflevector(a, b, 0, 2, 4, 6, 8, 10, 12, 14);
}
#define RUNS_TARGET [[gnu::target("avx2")]]
#include "base/argb_to_yuv422_runs.inc"
#undef RUNS_TARGET
}  // namespace avx2

int Byte(const char* p) {
  return static_cast<unsigned char>(*p);
}

// One luma row of `count` pixels (even) with its chroma row to pixels of
// `kBytes` bytes: R, G, B and, for 4, an opaque X.
template <int kBytes>
void BiPlanarRowToPixels(const char* luma,
                         const char* chroma,
                         char* out,
                         int count) {
  for (int col = 0; col < count; col += 2) {
    const int cb = Byte(chroma + col);
    const int cr = Byte(chroma + col + 1);
    char* left = out + col * kBytes;
    char* right = left + kBytes;
    YCbCrToRGB(Byte(luma + col), cb, cr, left);
    YCbCrToRGB(Byte(luma + col + 1), cb, cr, right);
    if (kBytes == 4)
      left[3] = right[3] = '\xFF';
  }
}

#if defined(__SSE2__)
// 16 pixels of one luma row with their 8 chroma pairs to R, G, B, X, with
// YCbCrToRGB's arithmetic: 16-bit terms multiplied and summed in 32 bits,
// and the saturating packs doing its clamp.
void SixteenPixelsToRGBX(const char* luma, const char* chroma, char* out) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(luma));
  const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chroma));
  const __m128i rounding = _mm_set1_epi32(128);
  // Pairs of 16-bit factors, low word first, for _mm_madd_epi16.
  const __m128i luma_red = _mm_set1_epi32(409 << 16 | 298);
  const __m128i luma_blue_green = _mm_set1_epi32(-100 * 65536 + 298);
  const __m128i red_green = _mm_set1_epi32(0xFFFF & -208);
  const __m128i luma_blue = _mm_set1_epi32(516 << 16 | 298);
  __m128i red[2], green[2], blue[2];
  for (int half = 0; half < 2; ++half) {
    // Eight pixels: Y - 16, and Cb - 128 and Cr - 128 given to both pixels
    // of their pair.
    const __m128i yc = _mm_sub_epi16(
        half ? _mm_unpackhi_epi8(y, zero) : _mm_unpacklo_epi8(y, zero),
        _mm_set1_epi16(16));
    const __m128i cc = _mm_sub_epi16(
        half ? _mm_unpackhi_epi8(c, zero) : _mm_unpacklo_epi8(c, zero),
        _mm_set1_epi16(128));
    const __m128i cb = _mm_and_si128(cc, _mm_set1_epi32(0xFFFF));
    const __m128i cr = _mm_srli_epi32(cc, 16);
    const __m128i cbs = _mm_or_si128(cb, _mm_slli_epi32(cb, 16));
    const __m128i crs = _mm_or_si128(cr, _mm_slli_epi32(cr, 16));
    __m128i r[2], g[2], b[2];
    for (int quarter = 0; quarter < 2; ++quarter) {
      const __m128i y_cr =
          quarter ? _mm_unpackhi_epi16(yc, crs) : _mm_unpacklo_epi16(yc, crs);
      const __m128i y_cb =
          quarter ? _mm_unpackhi_epi16(yc, cbs) : _mm_unpacklo_epi16(yc, cbs);
      const __m128i cr_0 = quarter ? _mm_unpackhi_epi16(crs, zero)
                                   : _mm_unpacklo_epi16(crs, zero);
      r[quarter] = _mm_srai_epi32(
          _mm_add_epi32(_mm_madd_epi16(y_cr, luma_red), rounding), 8);
      g[quarter] = _mm_srai_epi32(
          _mm_add_epi32(_mm_add_epi32(_mm_madd_epi16(y_cb, luma_blue_green),
                                      _mm_madd_epi16(cr_0, red_green)),
                        rounding),
          8);
      b[quarter] = _mm_srai_epi32(
          _mm_add_epi32(_mm_madd_epi16(y_cb, luma_blue), rounding), 8);
    }
    red[half] = _mm_packs_epi32(r[0], r[1]);
    green[half] = _mm_packs_epi32(g[0], g[1]);
    blue[half] = _mm_packs_epi32(b[0], b[1]);
  }
  const __m128i r = _mm_packus_epi16(red[0], red[1]);
  const __m128i g = _mm_packus_epi16(green[0], green[1]);
  const __m128i b = _mm_packus_epi16(blue[0], blue[1]);
  const __m128i x = _mm_set1_epi8(-1);
  const __m128i rg_low = _mm_unpacklo_epi8(r, g);
  const __m128i rg_high = _mm_unpackhi_epi8(r, g);
  const __m128i bx_low = _mm_unpacklo_epi8(b, x);
  const __m128i bx_high = _mm_unpackhi_epi8(b, x);
  __m128i* pixels = reinterpret_cast<__m128i*>(out);
  _mm_storeu_si128(pixels, _mm_unpacklo_epi16(rg_low, bx_low));
  _mm_storeu_si128(pixels + 1, _mm_unpackhi_epi16(rg_low, bx_low));
  _mm_storeu_si128(pixels + 2, _mm_unpacklo_epi16(rg_high, bx_high));
  _mm_storeu_si128(pixels + 3, _mm_unpackhi_epi16(rg_high, bx_high));
}
#endif

// Runs of this many pixels have a fixed count, which lets the compiler turn
// the row conversion into vector code.
constexpr int kBiPlanarRun = 64;

template <int kBytes>
void BiPlanarToPixels(const char* y_plane,
                      const char* cbcr_plane,
                      char* dst,
                      int width,
                      int height) {
  const int pixels = width / 2 * 2;
  for (int row = 0; row < height / 2 * 2; ++row) {
    const char* luma = y_plane + row * width;
    const char* chroma = cbcr_plane + row / 2 * width;
    char* out = dst + row * width * kBytes;
    int col = 0;
#if defined(__SSE2__)
    if (kBytes == 4) {
      for (; col + 16 <= pixels; col += 16)
        SixteenPixelsToRGBX(luma + col, chroma + col, out + col * 4);
    }
#endif
    for (; col + kBiPlanarRun <= pixels; col += kBiPlanarRun) {
      BiPlanarRowToPixels<kBytes>(luma + col, chroma + col, out + col * kBytes,
                                  kBiPlanarRun);
    }
    BiPlanarRowToPixels<kBytes>(luma + col, chroma + col, out + col * kBytes,
                                pixels - col);
  }
}

// Video range to full range as the R, G, B route comes to it: luma scaled
// by its 298/256, chroma by libjpeg's chroma weights applied to its 409,
// 208, 100 and 516 (the cross terms cancel to under 0.001), in units of
// 1/16384.
constexpr int kFullRangeShift = 14;
constexpr int kFullRangeLuma = 19072;
constexpr int kFullRangeCb = 18632;
constexpr int kFullRangeCr = 18662;

// `value` (luma - 16, or chroma - 128) times `factor`, rounded.
[[gnu::always_inline]] inline int FullRange(int value, int factor) {
  return (value * factor + (1 << (kFullRangeShift - 1))) >> kFullRangeShift;
}

#if defined(__SSE2__)
// FullRange on eight 16-bit values: each paired with a 1 so that one
// multiply-add gives the product and the rounding.
[[gnu::always_inline]] inline __m128i EightFullRange(__m128i values,
                                                     int factor) {
  const __m128i ones = _mm_set1_epi16(1);
  const __m128i factor_rounding =
      _mm_set1_epi32(1 << (kFullRangeShift - 1) << 16 | factor);
  const __m128i low =
      _mm_madd_epi16(_mm_unpacklo_epi16(values, ones), factor_rounding);
  const __m128i high =
      _mm_madd_epi16(_mm_unpackhi_epi16(values, ones), factor_rounding);
  return _mm_packs_epi32(_mm_srai_epi32(low, kFullRangeShift),
                         _mm_srai_epi32(high, kFullRangeShift));
}

// Sixteen luma bytes to full range.
void SixteenLumaToFullRange(const char* in, unsigned char* out) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i offset = _mm_set1_epi16(16);
  const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
  const __m128i low = _mm_sub_epi16(_mm_unpacklo_epi8(y, zero), offset);
  const __m128i high = _mm_sub_epi16(_mm_unpackhi_epi8(y, zero), offset);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                   _mm_packus_epi16(EightFullRange(low, kFullRangeLuma),
                                    EightFullRange(high, kFullRangeLuma)));
}

// Sixteen Cb, Cr pairs to sixteen full-range Cb and sixteen Cr.
void SixteenChromaPairsToFullRange(const char* in,
                                   unsigned char* cb,
                                   unsigned char* cr) {
  const __m128i low_bytes = _mm_set1_epi16(0xFF);
  const __m128i offset = _mm_set1_epi16(128);
  __m128i blue[2], red[2];
  for (int half = 0; half < 2; ++half) {
    const __m128i pairs =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + half * 16));
    blue[half] = _mm_add_epi16(
        EightFullRange(_mm_sub_epi16(_mm_and_si128(pairs, low_bytes), offset),
                       kFullRangeCb),
        offset);
    red[half] = _mm_add_epi16(
        EightFullRange(_mm_sub_epi16(_mm_srli_epi16(pairs, 8), offset),
                       kFullRangeCr),
        offset);
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(cb),
                   _mm_packus_epi16(blue[0], blue[1]));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(cr),
                   _mm_packus_epi16(red[0], red[1]));
}
#endif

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
  static const auto runs =
      __builtin_cpu_supports("avx2") ? avx2::RunsTo422 : baseline::RunsTo422;
  for (int row = 0; row < height; ++row) {
    // Rows are addressed from their index so that an odd width cannot shear
    // the picture.
    const unsigned char* in =
        reinterpret_cast<const unsigned char*>(src) + row * width * 4;
    char* out = dst + row * width * 2;
    int x = runs(in, out, width);
    in += x * 4;
    out += x * 2;
    for (; x + 2 <= width; x += 2, in += 8, out += 4) {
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
  BiPlanarToPixels<3>(y_plane, cbcr_plane, dst, width, height);
  return height * width * 3;
}

int YUV420BiPlanarToRGBX(const char* y_plane,
                         const char* cbcr_plane,
                         char* dst,
                         int width,
                         int height) {
  BiPlanarToPixels<4>(y_plane, cbcr_plane, dst, width, height);
  return height * width * 4;
}

void YUV420BiPlanarToFullRangePlanes(const char* y_plane,
                                     size_t y_row_bytes,
                                     const char* cbcr_plane,
                                     size_t cbcr_row_bytes,
                                     int width,
                                     int height,
                                     unsigned char* y,
                                     unsigned char* cb,
                                     unsigned char* cr) {
  for (int row = 0; row < height; ++row) {
    const char* in = y_plane + row * y_row_bytes;
    unsigned char* out = y + row * width;
    int col = 0;
#if defined(__SSE2__)
    for (; col + 16 <= width; col += 16)
      SixteenLumaToFullRange(in + col, out + col);
#endif
    for (; col < width; ++col)
      out[col] = ClampByte(FullRange(Byte(in + col) - 16, kFullRangeLuma));
  }
  const int chroma_width = width / 2;
  for (int row = 0; row < height / 2; ++row) {
    const char* in = cbcr_plane + row * cbcr_row_bytes;
    unsigned char* blue = cb + row * chroma_width;
    unsigned char* red = cr + row * chroma_width;
    int col = 0;
#if defined(__SSE2__)
    for (; col + 16 <= chroma_width; col += 16)
      SixteenChromaPairsToFullRange(in + col * 2, blue + col, red + col);
#endif
    for (; col < chroma_width; ++col) {
      blue[col] =
          ClampByte(FullRange(Byte(in + col * 2) - 128, kFullRangeCb) + 128);
      red[col] = ClampByte(
          FullRange(Byte(in + col * 2 + 1) - 128, kFullRangeCr) + 128);
    }
  }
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
