/*
 * Turns raw pixels into images and redraws, copies or codes existing ones. The raw-pixel
 * constructors all end in one search of the format table, which supplies the bit depth and bitmap
 * info for a copying image constructor. The resizing, turning and mirroring functions share
 * another path: make a new bitmap, place the source in it by a rectangle or a transform, and take
 * the bitmap's content as a new image. Sizes arrive as floats and become whole pixel counts in one
 * place, so bad sizes fail there as 0. No state is kept between calls.
 */
#include "base/quartz_utils.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <numbers>

#include "base/four_char_code.h"
#include "base/logging.h"
#include "platform/cg/image_codec.h"

namespace quartz_utils {

namespace {

// One row of the format table. bitmap_info joins the place and kind of the alpha channel with the
// byte order, so the two must be chosen together.
struct FormatLayout {
  uint32 format;
  size_t bits_per_pixel;
  uint32 bitmap_info;
};

// In the order the dispatcher tries them.
constexpr FormatLayout kFormats[] = {
    {base::FourCharCode("ARGB"), 32, cg::kImageAlphaFirst},
    {24, 24, cg::kImageAlphaNone},
    {base::FourCharCode("RGBX"), 32, cg::kImageAlphaNoneSkipLast},
    {base::FourCharCode("XRGB"), 32, cg::kImageAlphaNoneSkipFirst},
    {base::FourCharCode("BGRA"), 32,
     cg::kImageAlphaPremultipliedFirst | cg::kBitmapByteOrder32Little},
    {base::FourCharCode("PRGB"), 32, cg::kImageAlphaPremultipliedFirst},
};

// Fraction dropped; negative, NaN and unrepresentable values give 0, which
// no image or bitmap accepts.
size_t ToWhole(float value) {
  // The test is written as a negated comparison because NaN fails every comparison and so lands
  // here too. UINT_MAX rounds up to 4294967296 as a float, hence >= and not >. For example 2.9
  // gives 2, and 0.5 and -2 both give 0.
  if (!(value > 0) || value >= static_cast<float>(UINT_MAX))
    return 0;
  return static_cast<size_t>(value);
}

std::unique_ptr<cg::BitmapContext> NewContext(size_t width,
                                              size_t height,
                                              uint32 bitmap_info) {
  return cg::BitmapContext::Create(nullptr, width, height, 0, bitmap_info);
}

// Draws `image` once at `rect` under the context's transform and gives the
// bitmap's content.
std::unique_ptr<cg::Image> DrawOnce(cg::BitmapContext* context,
                                    const cg::Image& image,
                                    const cg::Rect& rect) {
  // Accepting null here lets the resizing functions pass on a bitmap that could not be made
  // without checking it themselves.
  if (!context)
    return nullptr;
  context->DrawImage(rect, image);
  return context->CreateImage();
}

// Draws the image at `scale` into a bitmap of `size`. When centred, the origin is minus half the
// overhang: a 4x2 image at scale 1 in a 2x2 bitmap starts at x = -1, so its two middle columns
// remain. Otherwise it starts at 0, 0. Origin and extent are rounded so that the edges fall on
// whole pixels.
std::unique_ptr<cg::Image> DrawScaled(const cg::Image& image,
                                      cg::Size size,
                                      float scale,
                                      bool centred) {
  const float width = image.width() * scale;
  const float height = image.height() * scale;
  const cg::Rect rect = {
      centred ? std::round((width - size.width) * -0.5f) : 0,
      centred ? std::round((height - size.height) * -0.5f) : 0,
      std::round(width), std::round(height)};
  auto context = NewContext(ToWhole(size.width), ToWhole(size.height),
                            cg::kImageAlphaPremultipliedFirst);
  return DrawOnce(context.get(), image, rect);
}

// Draws the image at its own size under `ctm` into a bitmap with the same dimensions, so whatever
// the transform moves outside them is cut off.
std::unique_ptr<cg::Image> DrawTransformed(const cg::Image& image,
                                           uint32 bitmap_info,
                                           const cg::AffineTransform& ctm) {
  auto context = NewContext(image.width(), image.height(), bitmap_info);
  // This check cannot be left to DrawOnce, since the context is used before that call.
  if (!context)
    return nullptr;
  // The transform affects only later drawing, so it has to be set before the image is drawn.
  context->ConcatCTM(ctm);
  return DrawOnce(context.get(), image,
                  {0, 0, static_cast<float>(image.width()),
                   static_cast<float>(image.height())});
}

std::unique_ptr<cg::Image> CreateFromLayout(cg::Size size,
                                            const FormatLayout& layout,
                                            unsigned long bytes_per_row,
                                            const char* data,
                                            int length) {
  // A negative length would turn into a huge size_t in the cast below and pass for plenty of data.
  if (length < 0)
    return nullptr;
  cg::BitmapLayout bitmap;
  bitmap.width = ToWhole(size.width);
  bitmap.height = ToWhole(size.height);
  bitmap.bits_per_pixel = layout.bits_per_pixel;
  // A row stride of 0 is replaced by width times bytes per pixel: two pixels take 6 bytes at 24
  // bits and 8 bytes at 32 bits.
  bitmap.bytes_per_row =
      bytes_per_row ? bytes_per_row
                    : ToWhole(size.width * (layout.bits_per_pixel / 8));
  bitmap.bitmap_info = layout.bitmap_info;
  return cg::Image::CreateCopy(bitmap, data, static_cast<size_t>(length),
                               false);
}

// Common end of all the raw-pixel constructors. The match is on the exact code, so a bare depth
// such as 32 finds nothing and gives null.
std::unique_ptr<cg::Image> CreateFromFormat(cg::Size size,
                                            uint32 format,
                                            unsigned long bytes_per_row,
                                            const char* data,
                                            int length) {
  for (const FormatLayout& layout : kFormats) {
    if (layout.format == format)
      return CreateFromLayout(size, layout, bytes_per_row, data, length);
  }
  return nullptr;
}

}  // namespace

// On false the two outputs are left untouched, so a caller must not read them without checking the
// result.
bool LayoutForFormat(uint32 format,
                     size_t* bits_per_pixel,
                     uint32* bitmap_info) {
  for (const FormatLayout& layout : kFormats) {
    if (layout.format == format) {
      *bits_per_pixel = layout.bits_per_pixel;
      *bitmap_info = layout.bitmap_info;
      return true;
    }
  }
  return false;
}

std::unique_ptr<cg::Image> ImageCreateFromBytes(cg::Size size,
                                                uint32 format,
                                                unsigned long bytes_per_row,
                                                const char* data,
                                                int length) {
  return CreateFromFormat(size, format, bytes_per_row, data, length);
}

// A negative width or height survives the conversion to float and becomes 0 in ToWhole, which
// makes the call fail. Floats hold every integer only up to 16777216, so larger dimensions may be
// rounded.
std::unique_ptr<cg::Image> ImageCreateFromBytes(int width,
                                                int height,
                                                uint32 format,
                                                unsigned long bytes_per_row,
                                                const char* data,
                                                int length) {
  return CreateFromFormat(
      {static_cast<float>(width), static_cast<float>(height)}, format,
      bytes_per_row, data, length);
}

std::unique_ptr<cg::Image> ImageCreateFromBytesARGB(cg::Size size,
                                                    unsigned long bytes_per_row,
                                                    const char* data,
                                                    int length) {
  return CreateFromFormat(size, base::FourCharCode("ARGB"), bytes_per_row, data,
                          length);
}

// Differs from the ARGB form only in how the colours are read: here they are taken as already
// multiplied by alpha. Passing the wrong kind changes translucent pixels but not opaque ones.
std::unique_ptr<cg::Image> ImageCreateFromBytesPRGB(cg::Size size,
                                                    unsigned long bytes_per_row,
                                                    const char* data,
                                                    int length) {
  return CreateFromFormat(size, base::FourCharCode("PRGB"), bytes_per_row, data,
                          length);
}

std::unique_ptr<cg::Image> ImageCreateFromBytesXRGB(cg::Size size,
                                                    unsigned long bytes_per_row,
                                                    const char* data,
                                                    int length) {
  return CreateFromFormat(size, base::FourCharCode("XRGB"), bytes_per_row, data,
                          length);
}

std::unique_ptr<cg::Image> ImageCreateFromBytesRGBX(cg::Size size,
                                                    unsigned long bytes_per_row,
                                                    const char* data,
                                                    int length) {
  return CreateFromFormat(size, base::FourCharCode("RGBX"), bytes_per_row, data,
                          length);
}

// The layout describes a 32-bit word with alpha in its highest byte, stored little-endian. The
// lowest byte therefore comes first in memory, which gives B, G, R, A.
std::unique_ptr<cg::Image> ImageCreateFromBytesBGRA(cg::Size size,
                                                    unsigned long bytes_per_row,
                                                    const char* data,
                                                    int length) {
  return CreateFromFormat(size, base::FourCharCode("BGRA"), bytes_per_row, data,
                          length);
}

// This format is the plain number 24, not a four-character code, and its pixels are three bytes
// without padding.
std::unique_ptr<cg::Image> ImageCreateFromBytesRGB(cg::Size size,
                                                   unsigned long bytes_per_row,
                                                   const char* data,
                                                   int length) {
  return CreateFromFormat(size, 24, bytes_per_row, data, length);
}

std::unique_ptr<cg::BitmapContext> CreateBitmapContextARGB(int width,
                                                           int height) {
  return NewContext(ToWhole(width), ToWhole(height),
                    cg::kImageAlphaPremultipliedFirst);
}

std::unique_ptr<cg::BitmapContext> CreateBitmapContextXRGB(int width,
                                                           int height) {
  return NewContext(ToWhole(width), ToWhole(height),
                    cg::kImageAlphaNoneSkipFirst);
}

bool GetImageBytes(const cg::Image* image, char* buffer, int* size) {
  // The length must be checked against INT_MAX before it is narrowed to the int that callers
  // receive.
  if (!size || !image || image->length() > INT_MAX)
    return false;
  const int length = static_cast<int>(image->length());
  // Comes before the buffer check so that a size query with a null buffer gets its answer. With 8
  // bytes of pixels and *size at 7, *size becomes 8 and nothing is copied.
  if (*size < length) {
    *size = length;
    return false;
  }
  // A null buffer with a sufficient size is refused, and *size keeps the caller's value.
  if (!buffer)
    return false;
  std::memcpy(buffer, image->bytes(), image->length());
  *size = length;
  return true;
}

std::unique_ptr<cg::Image> ImageFromBufferJPEG(const char* bytes, int length) {
  // Rejecting lengths below 1 here keeps the cast to size_t from producing a huge count.
  if (!bytes || length <= 0)
    return nullptr;
  return cg::DecodeJPEG(bytes, static_cast<size_t>(length));
}

std::unique_ptr<cg::Image> ImageFromBufferPNG(const char* bytes, int length) {
  if (!bytes || length <= 0)
    return nullptr;
  return cg::DecodePNG(bytes, static_cast<size_t>(length));
}

std::optional<std::vector<char>> JPEGRepresentation(const cg::Image* image,
                                                    float quality) {
  if (!image)
    return std::nullopt;
  return cg::EncodeJPEG(*image, quality);
}

std::optional<std::vector<char>> PNGRepresentation(const cg::Image* image) {
  if (!image)
    return std::nullopt;
  return cg::EncodePNG(*image);
}

// Width and height are stretched independently, so the proportions change unless `size` has the
// image's own.
std::unique_ptr<cg::Image> ResizeImage(const cg::Image* image, cg::Size size) {
  if (!image)
    return nullptr;
  auto context = NewContext(ToWhole(size.width), ToWhole(size.height),
                            cg::kImageAlphaPremultipliedFirst);
  return DrawOnce(context.get(), *image, {0, 0, size.width, size.height});
}

std::unique_ptr<cg::Image> ResizeImageAspectFill(const cg::Image* image,
                                                 cg::Size size) {
  if (!image)
    return nullptr;
  // The larger ratio makes both sides reach the target. For 4x2 into 2x2 the ratios are 0.5 and 1,
  // so the scale is 1 and the width overhangs.
  const float scale =
      std::max(size.width / image->width(), size.height / image->height());
  return DrawScaled(*image, size, scale, /*centred=*/true);
}

std::unique_ptr<cg::Image> ResizeImageAspectFit(const cg::Image* image,
                                                cg::Size size) {
  if (!image)
    return nullptr;
  // The smaller ratio keeps both sides within the target. For 640x480 into 320x320 the ratios are
  // 0.5 and about 0.67, so the image becomes 320x240.
  const float scale =
      std::min(size.width / image->width(), size.height / image->height());
  return DrawScaled(*image, size, scale, /*centred=*/false);
}

// The turn is about the origin and the move by width and height follows. At 180 degrees a point
// (x, y) goes to (-x, -y) and then to (width - x, height - y), back inside the bitmap. The
// skip-first layout carries no alpha into the result.
std::unique_ptr<cg::Image> RotateImage(const cg::Image* image, float degrees) {
  if (!image)
    return nullptr;
  // Translate, then rotate: a point is turned first, then moved.
  return DrawTransformed(
      *image, cg::kImageAlphaNoneSkipFirst,
      cg::Concat(cg::MakeRotation(degrees * std::numbers::pi_v<float> / 180),
                 cg::MakeTranslation(image->width(), image->height())));
}

std::unique_ptr<cg::Image> MirrorImage(const cg::Image* image) {
  if (!image)
    return nullptr;
  // Scaling by -1 sends x to -x, left of the bitmap, and the move brings it to width - x. In the
  // opposite order the picture would end up outside.
  return DrawTransformed(
      *image, cg::kImageAlphaPremultipliedFirst,
      cg::Concat(cg::MakeScale(-1, 1), cg::MakeTranslation(image->width(), 0)));
}

// Same method as MirrorImage on the other axis: y becomes height - y.
std::unique_ptr<cg::Image> MirrorImageVert(const cg::Image* image) {
  if (!image)
    return nullptr;
  return DrawTransformed(*image, cg::kImageAlphaPremultipliedFirst,
                         cg::Concat(cg::MakeScale(1, -1),
                                    cg::MakeTranslation(0, image->height())));
}

void PrintBitmapInfo(unsigned bitmap_info) {
  // Indexed by the alpha value itself, so the order of these names must follow the values of the
  // alpha constants.
  static const char* const kAlphaInfo[] = {"No alpha",
                                           "Alpha premultiplied last",
                                           "Alpha premultiplied first",
                                           "Alpha last",
                                           "Alpha first",
                                           "No alpha. Skip last.",
                                           "No alpha. Skip first.",
                                           "Only alpha"};
  static const char* const kByteOrder[] = {
      "Byte order default", "Byte order 16LE", "Byte order 32LE",
      "Byte order 16BE", "Byte order 32BE"};
  const unsigned alpha = bitmap_info & cg::kBitmapAlphaInfoMask;
  if (alpha < std::size(kAlphaInfo))
    LOG(INFO) << kAlphaInfo[alpha];
  // The shift turns the byte-order field into a table index: 0x2002 gives order 2, next to alpha
  // 2. A value beyond either table prints no line for that part.
  const unsigned order = (bitmap_info & cg::kBitmapByteOrderMask) >> 12;
  if (order < std::size(kByteOrder))
    LOG(INFO) << kByteOrder[order];
  if (bitmap_info & cg::kBitmapFloatComponents)
    LOG(INFO) << "Float components";
}

}  // namespace quartz_utils
