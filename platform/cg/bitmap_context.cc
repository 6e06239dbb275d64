#include "platform/cg/bitmap_context.h"

#include <pixman.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <optional>
#include <utility>

#include "platform/cg/pixel_layout.h"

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

// Samples `source` through `m`, the map from bitmap to image coordinates,
// as `image` asks: smoothed or nearest pixel.
bool SetTransformAndFilter(pixman_image_t* source,
                           const AffineTransform& m,
                           const Image& image) {
  pixman_f_transform_t f_transform = {
      {{m.a, m.c, m.tx}, {m.b, m.d, m.ty}, {0, 0, 1}}};
  pixman_transform_t transform;
  if (!pixman_transform_from_pixman_f_transform(&transform, &f_transform))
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
  // Every entry is -1, 0 or 1 and the offsets are whole, so one step along a
  // bitmap row is one whole step in the image.
  const long step_x = std::lround(m.a);
  const long step_y = std::lround(m.b);
  const ptrdiff_t step =
      step_y * static_cast<ptrdiff_t>(image.bytes_per_row()) +
      step_x * layout.bytes_per_pixel;
  // Square blocks keep the image rows that a turned row reads in the cache.
  constexpr int kBlock = 64;
  for (int block_y = box.y0; block_y < box.y1; block_y += kBlock) {
    for (int block_x = box.x0; block_x < box.x1; block_x += kBlock) {
      const int row_end = std::min(block_y + kBlock, box.y1);
      const int count = std::min(block_x + kBlock, box.x1) - block_x;
      for (int y = block_y; y < row_end; ++y) {
        const float centre_x = block_x + 0.5f;
        const float centre_y = y + 0.5f;
        const long image_x =
            std::lround(std::floor(m.a * centre_x + m.c * centre_y + m.tx));
        const long image_y =
            std::lround(std::floor(m.b * centre_x + m.d * centre_y + m.ty));
        int first = 0, end = count;
        ClipSteps(image_x, step_x, static_cast<long>(image.width()), &first,
                  &end);
        ClipSteps(image_y, step_y, static_cast<long>(image.height()), &first,
                  &end);
        if (first >= end)
          continue;
        const uint8_t* in = image.bytes() +
                            (image_y + step_y * first) * image.bytes_per_row() +
                            (image_x + step_x * first) * layout.bytes_per_pixel;
        uint8_t* out = data_ + y * bytes_per_row_ + (block_x + first) * 4;
        BlendRow(layout, in, step, end - first, out);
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

  const int r = layout.r, g = layout.g, b = layout.b, a = layout.a;
  for (int y = 0; y < height; ++y) {
    const uint32_t* in = scratch_.data() + static_cast<size_t>(y) * width;
    uint32_t* out =
        reinterpret_cast<uint32_t*>(data_ + (box.y0 + y) * bytes_per_row_) +
        box.x0;
    const ptrdiff_t step = mirrored ? -1 : 1;
    uint32_t* start = mirrored ? out + width - 1 : out;
    if (a < 0) {
      for (int x = 0; x < width; ++x)
        start[x * step] = PremultipliedFirstWord(in[x], r, g, b, a);
      continue;
    }
    for (int x = 0; x < width; ++x) {
      // Source over destination.
      const uint32_t pixel = PremultipliedFirstWord(in[x], r, g, b, a);
      uint8_t* target = reinterpret_cast<uint8_t*>(start + x * step);
      const uint8_t keep = 255 - static_cast<uint8_t>(pixel);
      for (int c = 0; c < 4; ++c) {
        target[c] = static_cast<uint8_t>(std::min(
            255u,
            ((pixel >> (8 * c)) & 0xFF) + MultiplyByAlpha(target[c], keep)));
      }
    }
  }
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
