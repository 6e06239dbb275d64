#include "platform/cg/bitmap_context.h"

#include <pixman.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstring>
#include <optional>
#include <utility>

#include "platform/cg/pixel_layout.h"

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace cg {

namespace {

// The pixman formats below name 32-bit words; the byte orders they stand for
// hold on little-endian machines only.
static_assert(std::endian::native == std::endian::little);

struct PixmanImageDeleter {
  void operator()(pixman_image_t* image) const { pixman_image_unref(image); }
};
using ScopedPixmanImage = std::unique_ptr<pixman_image_t, PixmanImageDeleter>;

// The pixman format that reads `layout` as it lies in memory; none for
// straight alpha, which pixman does not know.
std::optional<pixman_format_code_t> PixmanFormatFor(const PixelLayout& layout) {
  if (layout.bytes_per_pixel == 3)
    return PIXMAN_b8g8r8;  // R, G, B
  if (layout.a >= 0 && !layout.premultiplied)
    return std::nullopt;
  const bool alpha = layout.a >= 0;
  if (layout.r == 1)  // A, R, G, B
    return alpha ? PIXMAN_b8g8r8a8 : PIXMAN_b8g8r8x8;
  if (layout.r == 0)  // R, G, B, A
    return alpha ? PIXMAN_a8b8g8r8 : PIXMAN_x8b8g8r8;
  if (layout.b == 0)  // B, G, R, A
    return alpha ? PIXMAN_a8r8g8b8 : PIXMAN_x8r8g8b8;
  return alpha ? PIXMAN_r8g8b8a8 : PIXMAN_r8g8b8x8;  // A, B, G, R
}

// A pixman image over `image`'s bytes, or over a premultiplied A,R,G,B copy
// in `scratch` when pixman cannot read them where they are.
ScopedPixmanImage SourceFor(const Image& image, std::vector<uint8_t>* scratch) {
  const PixelLayout layout =
      *PixelLayoutFor(image.bits_per_pixel(), image.bitmap_info());
  std::optional<pixman_format_code_t> format = PixmanFormatFor(layout);
  const uint8_t* bytes = image.bytes();
  size_t stride = image.bytes_per_row();
  if (!format || stride % 4 != 0 || stride > INT_MAX ||
      reinterpret_cast<uintptr_t>(bytes) % 4 != 0) {
    const size_t row = image.width() * 4;
    scratch->resize(row * image.height());
    for (size_t y = 0; y < image.height(); ++y) {
      RowToPremultipliedARGB(layout, bytes + y * stride, image.width(),
                             scratch->data() + y * row);
    }
    format = PIXMAN_b8g8r8a8;
    bytes = scratch->data();
    stride = row;
  }
  // pixman only reads a source; its interface is not const-correct.
  return ScopedPixmanImage(pixman_image_create_bits(
      *format, static_cast<int>(image.width()),
      static_cast<int>(image.height()),
      reinterpret_cast<uint32_t*>(const_cast<uint8_t*>(bytes)),
      static_cast<int>(stride)));
}

// `m`, the map from bitmap to image coordinates, in pixman's fixed point.
bool FixedTransform(const AffineTransform& m, pixman_transform_t* transform) {
  pixman_f_transform_t f_transform = {
      {{m.a, m.c, m.tx}, {m.b, m.d, m.ty}, {0, 0, 1}}};
  return pixman_transform_from_pixman_f_transform(transform, &f_transform);
}

// Samples `source` through `m`, the map from bitmap to image coordinates,
// as `image` asks: smoothed or nearest pixel.
bool SetTransformAndFilter(pixman_image_t* source,
                           const AffineTransform& m,
                           const Image& image) {
  pixman_transform_t transform;
  if (!FixedTransform(m, &transform))
    return false;
  pixman_image_set_transform(source, &transform);
  pixman_image_set_filter(source,
                          image.should_interpolate() ? PIXMAN_FILTER_BILINEAR
                                                     : PIXMAN_FILTER_NEAREST,
                          nullptr, 0);
  return true;
}

// One pixel of `layout` as the A, R, G, B bytes of a premultiplied first
// pixel, read as a little-endian word.
inline uint32_t PremultipliedFirstWord(uint32_t pixel,
                                       int r,
                                       int g,
                                       int b,
                                       int a) {
  const uint32_t alpha = a < 0 ? 0xFF : (pixel >> (8 * a)) & 0xFF;
  return alpha | ((pixel >> (8 * r)) & 0xFF) << 8 |
         ((pixel >> (8 * g)) & 0xFF) << 16 | ((pixel >> (8 * b)) & 0xFF) << 24;
}

bool NearlyZero(float value, float scale) {
  return std::fabs(value) <= 1e-6f * scale;
}

bool SnapToWhole(float* value) {
  const float whole = std::round(*value);
  if (std::fabs(*value - whole) > 1e-3f)
    return false;
  *value = whole;
  return true;
}

// Clears the cross terms of a transform that only scales or swaps axes
// (rounding of sines and cosines leaves them a hair away from zero). True
// when the transform then maps pixels onto pixels one to one.
bool SnapAxisAligned(AffineTransform* m, bool* axis_aligned) {
  const float scale =
      std::fabs(m->a) + std::fabs(m->b) + std::fabs(m->c) + std::fabs(m->d);
  if (NearlyZero(m->b, scale) && NearlyZero(m->c, scale)) {
    m->b = m->c = 0;
  } else if (NearlyZero(m->a, scale) && NearlyZero(m->d, scale)) {
    m->a = m->d = 0;
  } else {
    *axis_aligned = false;
    return false;
  }
  *axis_aligned = true;
  AffineTransform snapped = *m;
  for (float* entry : {&snapped.a, &snapped.b, &snapped.c, &snapped.d}) {
    if (!SnapToWhole(entry) || std::fabs(*entry) > 1)
      return false;
  }
  if (!SnapToWhole(&snapped.tx) || !SnapToWhole(&snapped.ty))
    return false;
  *m = snapped;
  return true;
}

// Narrows [*first, *end) to the steps k for which start + k * step stays
// inside [0, limit); `step` is -1, 0 or 1.
void ClipSteps(long start, long step, long limit, int* first, int* end) {
  long lo = *first, hi = *end;
  if (step == 0) {
    if (start < 0 || start >= limit)
      hi = lo;
  } else if (step > 0) {
    lo = std::max(lo, -start);
    hi = std::min(hi, limit - start);
  } else {
    lo = std::max(lo, start - limit + 1);
    hi = std::min(hi, start + 1);
  }
  *first = static_cast<int>(lo);
  *end = static_cast<int>(std::max(lo, hi));
}

// Composites `count` image pixels, `step` bytes apart, over a row of
// premultiplied first pixels.
void BlendRow(const PixelLayout& layout,
              const uint8_t* in,
              ptrdiff_t step,
              int count,
              uint8_t* out) {
  if (layout.a < 0) {
    // Opaque: a plain copy.
    for (int i = 0; i < count; ++i, in += step, out += 4) {
      out[0] = 255;
      out[1] = in[layout.r];
      out[2] = in[layout.g];
      out[3] = in[layout.b];
    }
    return;
  }
  for (int i = 0; i < count; ++i, in += step, out += 4) {
    uint8_t pixel[4];
    PixelToPremultipliedARGB(layout, in, pixel);
    // Source over destination.
    const uint8_t keep = 255 - pixel[0];
    for (int c = 0; c < 4; ++c)
      out[c] = pixel[c] + MultiplyByAlpha(out[c], keep);
  }
}

// The side of the square blocks in which turned pictures are put in, so
// that the image rows one block reads stay in the cache.
constexpr int kBlock = 64;

uint32_t LoadWord(const uint8_t* p) {
  uint32_t word;
  std::memcpy(&word, p, sizeof(word));
  return word;
}

#if defined(__SSE2__)
// Four opaque pixels of `layout` as premultiplied first words, each byte
// as PremultipliedFirstWord puts it.
__m128i PremultipliedFirstWords(__m128i pixels, const PixelLayout& layout) {
  const __m128i byte = _mm_set1_epi32(0xFF);
  auto move = [&](int from, int to) {
    const __m128i value =
        _mm_and_si128(_mm_srl_epi32(pixels, _mm_cvtsi32_si128(8 * from)), byte);
    return _mm_sll_epi32(value, _mm_cvtsi32_si128(8 * to));
  };
  return _mm_or_si128(_mm_or_si128(byte, move(layout.r, 1)),
                      _mm_or_si128(move(layout.g, 2), move(layout.b, 3)));
}

// True when the alpha bytes, at byte `a` of each pixel, are all 255.
bool AllOpaque(__m128i pixels, int a) {
  const __m128i alpha = _mm_and_si128(
      _mm_srl_epi32(pixels, _mm_cvtsi32_si128(8 * a)), _mm_set1_epi32(0xFF));
  return _mm_movemask_epi8(_mm_cmpeq_epi32(alpha, _mm_set1_epi32(0xFF))) ==
         0xFFFF;
}

__m128i Reversed(__m128i words) {
  return _mm_shuffle_epi32(words, _MM_SHUFFLE(0, 1, 2, 3));
}

// The four words from `p` on, `step` bytes apart, when `step` is 4 or -4.
__m128i LoadFourWords(const uint8_t* p, ptrdiff_t step) {
  if (step > 0)
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  return Reversed(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p - 12)));
}

void StoreFourWords(void* p, __m128i words) {
  _mm_storeu_si128(static_cast<__m128i*>(p), words);
}
#endif

// Puts `width` x `height` opaque 32-bit pixels into rows of premultiplied
// first pixels `out_row` bytes apart: output pixel (x, y) is read at
// in + x * step + y * down. `layout` is taken by value so that the stores
// cannot alias it and its byte positions stay in registers.
void CopyOpaqueWords(PixelLayout layout,
                     const uint8_t* in,
                     ptrdiff_t step,
                     ptrdiff_t down,
                     int width,
                     int height,
                     uint8_t* out,
                     ptrdiff_t out_row) {
  int done_x = 0, done_y = height;
#if defined(__SSE2__)
  const int whole_x = width & ~3;
  if (step == 4 || step == -4) {
    // Upright or upside down, mirrored or not: each row reads one image row.
    for (int y = 0; y < height; ++y) {
      const uint8_t* from = in + y * down;
      uint8_t* to = out + y * out_row;
      for (int x = 0; x < whole_x; x += 4) {
        StoreFourWords(to + x * 4,
                       PremultipliedFirstWords(
                           LoadFourWords(from + x * step, step), layout));
      }
    }
    done_x = whole_x;
  } else if (down == 4 || down == -4) {
    // Quarter turns: a column of the output is a row of the image, so
    // blocks of four rows by four columns are read and transposed.
    const int whole_y = height & ~3;
    for (int block_y = 0; block_y < whole_y; block_y += kBlock) {
      const int end_y = std::min(block_y + kBlock, whole_y);
      for (int block_x = 0; block_x < whole_x; block_x += kBlock) {
        const int end_x = std::min(block_x + kBlock, whole_x);
        for (int y = block_y; y < end_y; y += 4) {
          for (int x = block_x; x < end_x; x += 4) {
            const uint8_t* from = in + x * step + y * down;
            // Column i of the output block, from its top down.
            const __m128i c0 = LoadFourWords(from, down);
            const __m128i c1 = LoadFourWords(from + step, down);
            const __m128i c2 = LoadFourWords(from + 2 * step, down);
            const __m128i c3 = LoadFourWords(from + 3 * step, down);
            const __m128i t0 = _mm_unpacklo_epi32(c0, c1);
            const __m128i t1 = _mm_unpacklo_epi32(c2, c3);
            const __m128i t2 = _mm_unpackhi_epi32(c0, c1);
            const __m128i t3 = _mm_unpackhi_epi32(c2, c3);
            uint8_t* to = out + y * out_row + x * 4;
            StoreFourWords(to, PremultipliedFirstWords(
                                   _mm_unpacklo_epi64(t0, t1), layout));
            StoreFourWords(
                to + out_row,
                PremultipliedFirstWords(_mm_unpackhi_epi64(t0, t1), layout));
            StoreFourWords(
                to + 2 * out_row,
                PremultipliedFirstWords(_mm_unpacklo_epi64(t2, t3), layout));
            StoreFourWords(
                to + 3 * out_row,
                PremultipliedFirstWords(_mm_unpackhi_epi64(t2, t3), layout));
          }
        }
      }
    }
    done_x = whole_x;
    done_y = whole_y;
  }
#endif
  // What the blocks above left: the right columns of their rows, then the
  // rows below them; all of it when they did not apply.
  auto put = [&](int x0, int x1, int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      uint8_t* to = out + y * out_row;
      for (int x = x0; x < x1; ++x) {
        const uint32_t word =
            PremultipliedFirstWord(LoadWord(in + x * step + y * down), layout.r,
                                   layout.g, layout.b, -1);
        std::memcpy(to + x * 4, &word, sizeof(word));
      }
    }
  };
  put(done_x, width, 0, done_y);
  put(0, width, done_y, height);
}

#if defined(__SSE2__)
// The opaque pixels of a row as PutScaledRow puts them, eight at a time with
// one byte shuffle; gives the pixels done.
[[gnu::target("avx2")]] int PutOpaqueRunsAvx2(const PixelLayout& layout,
                                              const uint32_t* in,
                                              int width,
                                              bool mirrored,
                                              uint32_t* start) {
  // Output byte 0 of each word is cleared, then set opaque; a mirror
  // reverses the words in each 128-bit lane here and the lanes below.
  alignas(32) int8_t order[32];
  for (int i = 0; i < 8; ++i) {
    const int from = 4 * (i / 4 * 4 + (mirrored ? 3 - i % 4 : i % 4));
    order[4 * i] = -1;
    order[4 * i + 1] = static_cast<int8_t>(from % 16 + layout.r);
    order[4 * i + 2] = static_cast<int8_t>(from % 16 + layout.g);
    order[4 * i + 3] = static_cast<int8_t>(from % 16 + layout.b);
  }
  const __m256i shuffle =
      _mm256_load_si256(reinterpret_cast<const __m256i*>(order));
  const __m256i opaque = _mm256_set1_epi32(0xFF);
  int x = 0;
  for (; x + 8 <= width; x += 8) {
    __m256i words = _mm256_or_si256(
        _mm256_shuffle_epi8(
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + x)),
            shuffle),
        opaque);
    if (mirrored) {
      words = _mm256_permute4x64_epi64(words, _MM_SHUFFLE(1, 0, 3, 2));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(start - x - 7), words);
    } else {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(start + x), words);
    }
  }
  return x;
}
#endif

// Puts a row of scaled pixels in the image's byte order into bitmap pixels
// from `out` on, backwards for a mirror: source over destination, where an
// opaque pixel covers what is there. `layout` by value, as above.
void PutScaledRow(PixelLayout layout,
                  const uint32_t* in,
                  int width,
                  bool mirrored,
                  uint32_t* out) {
  const int r = layout.r, g = layout.g, b = layout.b, a = layout.a;
  const ptrdiff_t step = mirrored ? -1 : 1;
  uint32_t* start = mirrored ? out + width - 1 : out;
  auto put = [&](int x) {
    const uint32_t pixel = PremultipliedFirstWord(in[x], r, g, b, a);
    const uint8_t keep = 255 - static_cast<uint8_t>(pixel);
    if (keep == 0) {
      start[x * step] = pixel;
      return;
    }
    uint8_t* target = reinterpret_cast<uint8_t*>(start + x * step);
    for (int c = 0; c < 4; ++c) {
      target[c] = static_cast<uint8_t>(std::min(
          255u,
          ((pixel >> (8 * c)) & 0xFF) + MultiplyByAlpha(target[c], keep)));
    }
  };
  int x = 0;
#if defined(__SSE2__)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (layout.a < 0 && avx2)
    x = PutOpaqueRunsAvx2(layout, in, width, mirrored, start);
  // Four at a time where all four are opaque, as turned pictures are in
  // their premultiplied layout.
  for (; x + 4 <= width; x += 4) {
    const __m128i pixels =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x));
    if (a >= 0 && !AllOpaque(pixels, a)) {
      for (int i = x; i < x + 4; ++i)
        put(i);
      continue;
    }
    const __m128i words = PremultipliedFirstWords(pixels, layout);
    if (mirrored)
      StoreFourWords(start - x - 3, Reversed(words));
    else
      StoreFourWords(start + x, words);
  }
#endif
  for (; x < width; ++x)
    put(x);
}

#if defined(__SSE2__)
// The four bytes of a pixel sampled between its left neighbour `left` and
// the one after it in rows `top` and `bottom`, each channel in a 32-bit
// lane: the rows weighted by `top_weight` and `bottom_weight`, then the
// columns by the 16-bit pair `weights`, left low, the weights of each
// summing to 128.
[[gnu::always_inline]] inline __m128i Sample(const uint8_t* top,
                                             const uint8_t* bottom,
                                             uint32_t left,
                                             uint32_t weights,
                                             __m128i top_weight,
                                             __m128i bottom_weight) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i above = _mm_unpacklo_epi8(
      _mm_loadl_epi64(reinterpret_cast<const __m128i*>(top + 4 * left)), zero);
  const __m128i below = _mm_unpacklo_epi8(
      _mm_loadl_epi64(reinterpret_cast<const __m128i*>(bottom + 4 * left)),
      zero);
  const __m128i rows = _mm_add_epi16(_mm_mullo_epi16(above, top_weight),
                                     _mm_mullo_epi16(below, bottom_weight));
  // The left and right value of each channel side by side.
  const __m128i pairs = _mm_unpacklo_epi16(rows, _mm_srli_si128(rows, 8));
  return _mm_srli_epi32(
      _mm_madd_epi16(pairs, _mm_set1_epi32(static_cast<int>(weights))), 14);
}

// The rows of smoothed drawing, the same loop compiled for SSE2 and for
// AVX2: each namespace gives it FourSamples, four pixels' bytes from a
// pixel's column entry on, and its target.
namespace baseline {
[[gnu::always_inline]] inline __m128i FourSamples(const uint8_t* top,
                                                  const uint8_t* bottom,
                                                  const uint32_t* column,
                                                  int weight) {
  const __m128i top_weight = _mm_set1_epi16(static_cast<short>(128 - weight));
  const __m128i bottom_weight = _mm_set1_epi16(static_cast<short>(weight));
  __m128i pixels[4];
  for (int i = 0; i < 4; ++i) {
    pixels[i] = Sample(top, bottom, column[2 * i], column[2 * i + 1],
                       top_weight, bottom_weight);
  }
  return _mm_packus_epi16(_mm_packs_epi32(pixels[0], pixels[1]),
                          _mm_packs_epi32(pixels[2], pixels[3]));
}
#define ROW_TARGET
#include "platform/cg/bilinear_row.inc"
#undef ROW_TARGET
}  // namespace baseline

namespace avx2 {
// The 16-bit channels of two pixels' neighbours in `row`, one pixel to each
// 128-bit lane.
[[gnu::always_inline, gnu::target("avx2")]] inline __m256i Neighbours(
    const uint8_t* row,
    const uint32_t* column) {
  const __m128i first =
      _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + 4 * column[0]));
  return _mm256_cvtepu8_epi16(_mm_castpd_si128(
      _mm_loadh_pd(_mm_castsi128_pd(first),
                   reinterpret_cast<const double*>(row + 4 * column[2]))));
}

// Two pixels, one to each 128-bit lane, as Sample gives them.
[[gnu::always_inline, gnu::target("avx2")]] inline __m256i TwoSamples(
    const uint8_t* top,
    const uint8_t* bottom,
    const uint32_t* column,
    __m256i top_weight,
    __m256i bottom_weight) {
  const __m256i rows = _mm256_add_epi16(
      _mm256_mullo_epi16(Neighbours(top, column), top_weight),
      _mm256_mullo_epi16(Neighbours(bottom, column), bottom_weight));
  const __m256i pairs = _mm256_unpacklo_epi16(rows, _mm256_srli_si256(rows, 8));
  // Each pixel's column weights across its lane.
  const __m256i weights = _mm256_permutevar8x32_epi32(
      _mm256_castsi128_si256(
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(column))),
      _mm256_setr_epi32(1, 1, 1, 1, 3, 3, 3, 3));
  return _mm256_srli_epi32(_mm256_madd_epi16(pairs, weights), 14);
}

[[gnu::always_inline, gnu::target("avx2")]] inline __m128i FourSamples(
    const uint8_t* top,
    const uint8_t* bottom,
    const uint32_t* column,
    int weight) {
  const __m256i top_weight =
      _mm256_set1_epi16(static_cast<short>(128 - weight));
  const __m256i bottom_weight = _mm256_set1_epi16(static_cast<short>(weight));
  // Lanes hold pixels 0 and 1, then 2 and 3; packing interleaves them.
  const __m256i words = _mm256_packs_epi32(
      TwoSamples(top, bottom, column, top_weight, bottom_weight),
      TwoSamples(top, bottom, column + 4, top_weight, bottom_weight));
  const __m256i bytes = _mm256_packus_epi16(words, words);
  return _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(
      bytes, _mm256_setr_epi32(0, 4, 1, 5, 0, 4, 1, 5)));
}
#define ROW_TARGET [[gnu::target("avx2")]]
#include "platform/cg/bilinear_row.inc"
#undef ROW_TARGET
}  // namespace avx2

// Scales `image`, at least two pixels wide, into the `width` x `height`
// pixels from (x0, y0) on through `transform`, from the bitmap to the
// image, the way pixman's bilinear filter does with the edge pixels
// extended, to the byte: each pixel's centre mapped in 16.16 fixed point
// and moved back half a pixel, the next pixel's point a whole scale step on
// (the exact sum, since every step is a whole pixel), the 7 bits below the
// point weighting its neighbours, the weighted sum truncated. Each row goes
// to `put(y, pixels)` in the image's byte order. `columns` is scratch.
template <typename Put>
void ScaleBilinear(const Image& image,
                   const pixman_transform_t& transform,
                   int x0,
                   int y0,
                   int width,
                   int height,
                   std::vector<uint32_t>* columns,
                   uint32_t* row,
                   Put put) {
  constexpr int kWeightShift = 16 - 7;
  constexpr uint32_t kWhole = 128;
  const int image_width = static_cast<int>(image.width());
  const int image_height = static_cast<int>(image.height());
  pixman_vector_t start = {{pixman_int_to_fixed(x0) + pixman_fixed_1 / 2,
                            pixman_int_to_fixed(y0) + pixman_fixed_1 / 2,
                            pixman_fixed_1}};
  // pixman draws nothing where the point is out of its range.
  if (!pixman_transform_point_3d(&transform, &start))
    return;
  const int64_t first_x = start.vector[0] - pixman_fixed_1 / 2;
  const int64_t first_y = start.vector[1] - pixman_fixed_1 / 2;
  // Each column's left neighbour and the weights of it and the next; past
  // an edge the edge pixel takes all the weight, as extending it gives.
  columns->resize(2 * static_cast<size_t>(width));
  for (int x = 0; x < width; ++x) {
    const int64_t point = first_x + x * int64_t{transform.matrix[0][0]};
    int64_t left = point >> 16;
    uint32_t right = static_cast<uint32_t>(point >> kWeightShift) & 0x7F;
    if (left < 0) {
      left = 0;
      right = 0;
    } else if (left >= image_width - 1) {
      left = image_width - 2;
      right = kWhole;
    }
    (*columns)[2 * x] = static_cast<uint32_t>(left);
    (*columns)[2 * x + 1] = (kWhole - right) | right << 16;
  }
  const uint32_t* column = columns->data();
  const size_t stride = image.bytes_per_row();
  static const auto sample_row =
      __builtin_cpu_supports("avx2") ? avx2::SampleRow : baseline::SampleRow;
  auto row_at = [&](int64_t y) {
    return image.bytes() +
           static_cast<size_t>(std::clamp<int64_t>(y, 0, image_height - 1)) *
               stride;
  };
  for (int y = 0; y < height; ++y) {
    const int64_t point = first_y + y * int64_t{transform.matrix[1][1]};
    const uint8_t* top = row_at(point >> 16);
    const uint8_t* bottom = row_at((point >> 16) + 1);
    // The next pair is fetched ahead unless it lies right below this one.
    const int64_t next = point + transform.matrix[1][1];
    const bool fetch = (next >> 16) > (point >> 16) + 2;
    const int weight = static_cast<int>(point >> kWeightShift) & 0x7F;
    sample_row(top, bottom, weight, column, width,
               fetch ? row_at(next >> 16) : nullptr, row_at((next >> 16) + 1),
               row);
    put(y, row);
  }
}
#endif

}  // namespace

// static
std::unique_ptr<BitmapContext> BitmapContext::Create(void* data,
                                                     size_t width,
                                                     size_t height,
                                                     size_t bytes_per_row,
                                                     uint32_t bitmap_info) {
  if ((bitmap_info != kImageAlphaPremultipliedFirst &&
       bitmap_info != kImageAlphaNoneSkipFirst) ||
      width == 0 || height == 0 || width > kMaxImageSide ||
      height > kMaxImageSide) {
    return nullptr;
  }
  if (!data && bytes_per_row == 0)
    bytes_per_row = width * 4;
  if (bytes_per_row < width * 4 || bytes_per_row % 4 != 0 ||
      bytes_per_row > INT_MAX || reinterpret_cast<uintptr_t>(data) % 4 != 0) {
    return nullptr;
  }
  std::vector<uint8_t> owned;
  if (!data) {
    owned.resize(bytes_per_row * height);
    data = owned.data();
  }
  return std::unique_ptr<BitmapContext>(
      new BitmapContext(std::move(owned), static_cast<uint8_t*>(data), width,
                        height, bytes_per_row, bitmap_info));
}

BitmapContext::BitmapContext(std::vector<uint8_t> owned,
                             uint8_t* data,
                             size_t width,
                             size_t height,
                             size_t bytes_per_row,
                             uint32_t bitmap_info)
    : owned_(std::move(owned)),
      data_(data),
      width_(width),
      height_(height),
      bytes_per_row_(bytes_per_row),
      bitmap_info_(bitmap_info) {}

BitmapContext::~BitmapContext() = default;

void BitmapContext::TranslateCTM(float tx, float ty) {
  ConcatCTM(MakeTranslation(tx, ty));
}

void BitmapContext::RotateCTM(float angle) {
  ConcatCTM(MakeRotation(angle));
}

void BitmapContext::ConcatCTM(const AffineTransform& transform) {
  ctm_ = Concat(transform, ctm_);
}

void BitmapContext::SetRGBFillColor(float red,
                                    float green,
                                    float blue,
                                    float alpha) {
  const float components[4] = {red, green, blue, alpha};
  for (int i = 0; i < 4; ++i)
    fill_[i] = std::clamp(components[i], 0.0f, 1.0f);
}

BitmapContext::Box BitmapContext::DeviceBox(const Rect& rect) const {
  const Point corners[4] = {{rect.x, rect.y},
                            {rect.x + rect.width, rect.y},
                            {rect.x, rect.y + rect.height},
                            {rect.x + rect.width, rect.y + rect.height}};
  float min_x = INFINITY, min_y = INFINITY, max_x = -INFINITY,
        max_y = -INFINITY;
  for (const Point& corner : corners) {
    const Point device = ApplyToPoint(corner, ctm_);
    // Memory rows count down from the top.
    const float y = static_cast<float>(height_) - device.y;
    min_x = std::min(min_x, device.x);
    max_x = std::max(max_x, device.x);
    min_y = std::min(min_y, y);
    max_y = std::max(max_y, y);
  }
  if (!std::isfinite(min_x) || !std::isfinite(max_x) || !std::isfinite(min_y) ||
      !std::isfinite(max_y)) {
    return {};
  }
  // A pixel is covered when its centre is.
  auto edge = [](float v, size_t limit) {
    return static_cast<int>(
        std::clamp(std::ceil(v - 0.5f), 0.0f, static_cast<float>(limit)));
  };
  return {edge(min_x, width_), edge(min_y, height_), edge(max_x, width_),
          edge(max_y, height_)};
}

pixman_image_t* BitmapContext::CreateTarget() {
  return pixman_image_create_bits(
      bitmap_info_ == kImageAlphaPremultipliedFirst ? PIXMAN_b8g8r8a8
                                                    : PIXMAN_b8g8r8x8,
      static_cast<int>(width_), static_cast<int>(height_),
      reinterpret_cast<uint32_t*>(data_), static_cast<int>(bytes_per_row_));
}

void BitmapContext::FillRect(const Rect& rect) {
  const Box box = DeviceBox(rect);
  if (box.x0 >= box.x1 || box.y0 >= box.y1)
    return;
  auto channel = [](float value) {
    return static_cast<uint16_t>(std::lround(value * 65535));
  };
  // pixman takes premultiplied colours.
  const float alpha = fill_[3];
  const pixman_color_t color = {channel(fill_[0] * alpha),
                                channel(fill_[1] * alpha),
                                channel(fill_[2] * alpha), channel(alpha)};
  const pixman_box32_t pixman_box = {box.x0, box.y0, box.x1, box.y1};
  ScopedPixmanImage target(CreateTarget());
  pixman_image_fill_boxes(PIXMAN_OP_OVER, target.get(), &color, 1, &pixman_box);
}

void BitmapContext::DrawImage(const Rect& rect, const Image& image) {
  AffineTransform user_from_device;
  if (rect.width == 0 || rect.height == 0 || !Invert(ctm_, &user_from_device))
    return;
  const Box box = DeviceBox(rect);
  if (box.x0 >= box.x1 || box.y0 >= box.y1)
    return;
  // Memory coordinates of the bitmap (y down) to those of the image, whose
  // top row lies at the top of `rect`.
  const float sx = static_cast<float>(image.width()) / rect.width;
  const float sy = static_cast<float>(image.height()) / rect.height;
  const AffineTransform device_from_memory = {
      1, 0, 0, -1, 0, static_cast<float>(height_)};
  const AffineTransform image_from_user = {
      sx, 0, 0, -sy, -rect.x * sx, (rect.y + rect.height) * sy};
  AffineTransform m =
      Concat(Concat(device_from_memory, user_from_device), image_from_user);
  bool axis_aligned = false;
  if (SnapAxisAligned(&m, &axis_aligned)) {
    DrawPixelForPixel(image, m, box);
    return;
  }

  if (axis_aligned && DrawScaled(image, m, box))
    return;

  std::vector<uint8_t> scratch;
  ScopedPixmanImage source = SourceFor(image, &scratch);
  ScopedPixmanImage target(CreateTarget());
  if (!source || !target || !SetTransformAndFilter(source.get(), m, image))
    return;
  // The box is exactly the covered area when the axes stay put, so edge
  // pixels may extend; a slanted picture must fade to nothing outside.
  pixman_image_set_repeat(
      source.get(), axis_aligned ? PIXMAN_REPEAT_PAD : PIXMAN_REPEAT_NONE);
  pixman_image_composite32(PIXMAN_OP_OVER, source.get(), nullptr, target.get(),
                           box.x0, box.y0, 0, 0, box.x0, box.y0,
                           box.x1 - box.x0, box.y1 - box.y0);
}

void BitmapContext::DrawPixelForPixel(const Image& image,
                                      const AffineTransform& m,
                                      const Box& box) {
  const PixelLayout layout =
      *PixelLayoutFor(image.bits_per_pixel(), image.bitmap_info());
  // Every entry is -1, 0 or 1 and the offsets are whole, so the image pixel
  // under a bitmap pixel moves by whole steps along a row and down a column.
  const long step_x = std::lround(m.a);
  const long step_y = std::lround(m.b);
  const long down_x = std::lround(m.c);
  const long down_y = std::lround(m.d);
  const float centre_x = box.x0 + 0.5f;
  const float centre_y = box.y0 + 0.5f;
  const long image_x =
      std::lround(std::floor(m.a * centre_x + m.c * centre_y + m.tx));
  const long image_y =
      std::lround(std::floor(m.b * centre_x + m.d * centre_y + m.ty));
  // The pixels that land inside the image form a rectangle of the box: each
  // image coordinate moves along the rows or down the columns, not both.
  int first_x = 0, end_x = box.x1 - box.x0;
  int first_y = 0, end_y = box.y1 - box.y0;
  auto clip = [&](long start, long along, long across, size_t limit) {
    if (across == 0)
      ClipSteps(start, along, static_cast<long>(limit), &first_x, &end_x);
    else
      ClipSteps(start, across, static_cast<long>(limit), &first_y, &end_y);
  };
  clip(image_x, step_x, down_x, image.width());
  clip(image_y, step_y, down_y, image.height());
  if (first_x >= end_x || first_y >= end_y)
    return;

  const ptrdiff_t image_row = static_cast<ptrdiff_t>(image.bytes_per_row());
  const ptrdiff_t step = step_y * image_row + step_x * layout.bytes_per_pixel;
  const ptrdiff_t down = down_y * image_row + down_x * layout.bytes_per_pixel;
  // The image pixel under the rectangle's first pixel.
  const long left = image_x + step_x * first_x + down_x * first_y;
  const long top = image_y + step_y * first_x + down_y * first_y;
  const uint8_t* in =
      image.bytes() + top * image_row + left * layout.bytes_per_pixel;
  uint8_t* out =
      data_ + (box.y0 + first_y) * bytes_per_row_ + (box.x0 + first_x) * 4;
  const int width = end_x - first_x;
  const int height = end_y - first_y;
  if (layout.bytes_per_pixel == 4 && layout.a < 0) {
    CopyOpaqueWords(layout, in, step, down, width, height, out,
                    static_cast<ptrdiff_t>(bytes_per_row_));
    return;
  }
  // Square blocks keep the image rows that a turned row reads in the cache.
  for (int block_y = 0; block_y < height; block_y += kBlock) {
    const int row_end = std::min(block_y + kBlock, height);
    for (int block_x = 0; block_x < width; block_x += kBlock) {
      const int count = std::min(block_x + kBlock, width) - block_x;
      for (int y = block_y; y < row_end; ++y) {
        BlendRow(
            layout, in + y * down + block_x * step, step, count,
            out + y * static_cast<ptrdiff_t>(bytes_per_row_) + block_x * 4);
      }
    }
  }
}

bool BitmapContext::DrawScaled(const Image& image,
                               const AffineTransform& m,
                               const Box& box) {
  const PixelLayout layout =
      *PixelLayoutFor(image.bits_per_pixel(), image.bitmap_info());
  const uintptr_t address = reinterpret_cast<uintptr_t>(image.bytes());
  if (bitmap_info_ != kImageAlphaPremultipliedFirst || m.b != 0 || m.c != 0 ||
      m.a == 0 || m.d <= 0 || layout.bytes_per_pixel != 4 ||
      (layout.a >= 0 && !layout.premultiplied) ||
      image.bytes_per_row() % 4 != 0 || image.bytes_per_row() > INT_MAX ||
      address % 4 != 0) {
    return false;
  }
  // A mirror is drawn upright into the box and put in backwards: pixel x of
  // the box then shows what the mirror puts at x0 + x1 - 1 - x.
  const bool mirrored = m.a < 0;
  AffineTransform upright = m;
  if (mirrored) {
    upright.a = -m.a;
    upright.tx = m.a * static_cast<float>(box.x0 + box.x1) + m.tx;
  }
  const int width = box.x1 - box.x0;
  const int height = box.y1 - box.y0;
  auto put = [&](int y, const uint32_t* row) {
    PutScaledRow(
        layout, row, width, mirrored,
        reinterpret_cast<uint32_t*>(data_ + (box.y0 + y) * bytes_per_row_) +
            box.x0);
  };
#if defined(__SSE2__)
  if (image.should_interpolate() && image.width() >= 2) {
    pixman_transform_t transform;
    if (!FixedTransform(upright, &transform))
      return false;
    scratch_.resize(static_cast<size_t>(width));
    ScaleBilinear(image, transform, box.x0, box.y0, width, height, &columns_,
                  scratch_.data(), put);
    return true;
  }
#endif
  scratch_.resize(static_cast<size_t>(width) * height);
  // pixman only reads a source; its interface is not const-correct. Any
  // 4-byte layout reads as a8b8g8r8, since SRC scales each byte alike.
  ScopedPixmanImage source(pixman_image_create_bits(
      PIXMAN_a8b8g8r8, static_cast<int>(image.width()),
      static_cast<int>(image.height()),
      reinterpret_cast<uint32_t*>(const_cast<uint8_t*>(image.bytes())),
      static_cast<int>(image.bytes_per_row())));
  ScopedPixmanImage scaled(pixman_image_create_bits(
      PIXMAN_a8b8g8r8, width, height, scratch_.data(), width * 4));
  if (!source || !scaled ||
      !SetTransformAndFilter(source.get(), upright, image))
    return false;
  // The box is exactly the covered area, so edge pixels may extend.
  pixman_image_set_repeat(source.get(), PIXMAN_REPEAT_PAD);
  pixman_image_composite32(PIXMAN_OP_SRC, source.get(), nullptr, scaled.get(),
                           box.x0, box.y0, 0, 0, 0, 0, width, height);
  for (int y = 0; y < height; ++y)
    put(y, scratch_.data() + static_cast<size_t>(y) * width);
  return true;
}

std::unique_ptr<Image> BitmapContext::CreateImage() const {
  BitmapLayout layout;
  layout.width = width_;
  layout.height = height_;
  layout.bits_per_pixel = 32;
  layout.bytes_per_row = bytes_per_row_;
  layout.bitmap_info = bitmap_info_;
  return Image::CreateWithPixels(
      layout,
      std::vector<char>(
          reinterpret_cast<const char*>(data_),
          reinterpret_cast<const char*>(data_) + bytes_per_row_ * height_),
      false);
}

}  // namespace cg
