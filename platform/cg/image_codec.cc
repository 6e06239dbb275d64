/*
 * Turns JPEG and PNG streams into 32-bit images and images back into streams, through libturbojpeg
 * and libpng. Decoding reads the header first, checks the sides, and only then sizes a pixel
 * buffer, which the one-shot decoders move into an Image. Both JPEG encoding paths run through
 * JPEGEncoder::Code, which owns the output buffer handling, while PNG encoding first repacks the
 * rows tightly. Failures reported by the libraries come back as null, an empty optional or false.
 */
#include "platform/cg/image_codec.h"

#include <png.h>
#include <turbojpeg.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#include "platform/cg/pixel_layout.h"

namespace cg {

namespace {

// Takes both libturbojpeg's int and libpng's unsigned 32-bit sides. Where long has 32 bits, a huge
// PNG side turns negative and is refused as well.
bool SideFits(long side) {
  return side > 0 && static_cast<unsigned long>(side) <= kMaxImageSide;
}

// Picks the format from the byte positions of red and blue. Red at 2 with blue at 0 is BGRX; red
// at 3 is XBGR. The fourth byte is passed as X, so the coder ignores any alpha.
int TurboJpegFormatFor(const PixelLayout& layout) {
  if (layout.bytes_per_pixel == 3)
    return TJPF_RGB;
  switch (layout.r) {
    case 0:
      return TJPF_RGBX;
    case 1:
      return TJPF_XRGB;
    default:
      return layout.b == 0 ? TJPF_BGRX : TJPF_XBGR;
  }
}

// The decoder's warnings when the scan data ran out before the picture was
// complete ("Premature end of JPEG file", "... premature end of data
// segment"); the rest of the picture would be made up.
bool EndedEarly(const char* warning) {
  // Leaving out the first letter lets one search match both "Premature" and "premature".
  return warning && std::strstr(warning, "remature end") != nullptr;
}

int JpegQuality(float quality) {
  // NaN and negatives count as 0.
  const float q = quality > 0 ? std::min(quality, 1.0f) : 0.0f;
  // The coder's scale starts at 1, so 0.004 rounds to 0 and is raised to 1, while 0.8 gives 80.
  return std::clamp(static_cast<int>(std::lround(q * 100)), 1, 100);
}

}  // namespace

std::unique_ptr<Image> DecodeJPEG(const void* data, size_t length) {
  JPEGDecoder decoder;
  std::vector<char> pixels;
  const std::optional<BitmapLayout> layout =
      decoder.DecodeInto(data, length, &pixels);
  if (!layout)
    return nullptr;
  return Image::CreateWithPixels(*layout, std::move(pixels), false);
}

// A failed init leaves the handle null; DecodeInto then returns nothing for every call.
JPEGDecoder::JPEGDecoder() : handle_(tjInitDecompress()) {}

JPEGDecoder::~JPEGDecoder() {
  if (handle_)
    tjDestroy(handle_);
}

std::optional<BitmapLayout> JPEGDecoder::DecodeInto(const void* data,
                                                    size_t length,
                                                    std::vector<char>* pixels) {
  // libturbojpeg takes the length as unsigned long, which is narrower than size_t on some
  // platforms.
  if (!handle_ || !data || length == 0 || length > ULONG_MAX)
    return std::nullopt;
  const unsigned char* bytes = static_cast<const unsigned char*>(data);
  int width = 0, height = 0, subsampling = 0, colorspace = 0;
  // All of these tests come before `pixels` is touched. An 8192 x 8192 header, for instance, needs
  // at least 67108864 / 1024 = 65536 bytes of stream behind it.
  if (tjDecompressHeader3(handle_, bytes, length, &width, &height, &subsampling,
                          &colorspace) != 0 ||
      !SideFits(width) || !SideFits(height) ||
      static_cast<uint64_t>(width) * static_cast<uint64_t>(height) >
          static_cast<uint64_t>(length) * kMaxJpegPixelsPerByte) {
    return std::nullopt;
  }
  BitmapLayout layout;
  layout.width = width;
  layout.height = height;
  layout.bits_per_pixel = 32;
  layout.bytes_per_row = layout.width * 4;
  // Must describe the same byte order as the TJPF_RGBX passed to the decoder below.
  layout.bitmap_info = kImageAlphaNoneSkipLast;
  pixels->resize(layout.bytes_per_row * layout.height);
  // A warning about damaged entropy data still leaves a whole picture, as
  // other platform decoders show it; errors, and data that ends early, do
  // not.
  if (tjDecompress2(handle_, bytes, length,
                    reinterpret_cast<unsigned char*>(pixels->data()), width,
                    static_cast<int>(layout.bytes_per_row), height, TJPF_RGBX,
                    TJFLAG_LIMITSCANS) != 0 &&
      (tjGetErrorCode(handle_) != TJERR_WARNING ||
       EndedEarly(tjGetErrorStr2(handle_)))) {
    // tjDecompress2 returns nonzero for warnings as well as errors, so the error code has to tell
    // them apart. By now `pixels` has been resized and may be partly written.
    return std::nullopt;
  }
  return layout;
}

std::unique_ptr<Image> DecodePNG(const void* data, size_t length) {
  if (!data || length == 0)
    return nullptr;
  png_image png = {};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, data, length))
    return nullptr;
  if (!SideFits(png.width) || !SideFits(png.height)) {
    // A successful begin leaves libpng state attached to `png`; giving up before the finish call
    // means freeing it here.
    png_image_free(&png);
    return nullptr;
  }
  // Has libpng convert whatever the file holds to four 8-bit channels with alpha first, which is
  // what kImageAlphaFirst declares below. The two must change together.
  png.format = PNG_FORMAT_ARGB;
  BitmapLayout layout;
  layout.width = png.width;
  layout.height = png.height;
  layout.bits_per_pixel = 32;
  layout.bytes_per_row = layout.width * 4;
  layout.bitmap_info = kImageAlphaFirst;
  std::vector<char> pixels(layout.bytes_per_row * layout.height);
  // Frees `png` whether it succeeds or not.
  if (!png_image_finish_read(&png, nullptr, pixels.data(),
                             static_cast<png_int_32>(layout.bytes_per_row),
                             nullptr)) {
    return nullptr;
  }
  return Image::CreateWithPixels(layout, std::move(pixels), false);
}

std::optional<std::vector<char>> EncodeJPEG(const Image& image, float quality) {
  JPEGEncoder encoder;
  std::vector<char> jpeg;
  if (!encoder.Encode(image, quality, &jpeg))
    return std::nullopt;
  return jpeg;
}

JPEGEncoder::JPEGEncoder() : handle_(tjInitCompress()) {}

JPEGEncoder::~JPEGEncoder() {
  if (handle_)
    tjDestroy(handle_);
}

// Both callers must compress with TJSAMP_420 and TJFLAG_NOREALLOC: the buffer bound is computed
// for that subsampling, and the result is read from `buffer_` rather than from `out`.
template <typename Compress>
bool JPEGEncoder::Code(int width,
                       int height,
                       std::vector<char>* jpeg,
                       const Compress& compress) {
  if (!handle_)
    return false;
  // The largest a picture of this size can code to, so the coder never
  // reallocates; its bytes need no clearing.
  buffer_.resize(tjBufSize(width, height, TJSAMP_420));
  unsigned char* out = buffer_.data();
  // Goes in as the buffer's capacity and comes back as the coded length.
  unsigned long size = buffer_.size();
  if (compress(&out, &size) != 0)
    return false;
  // Copies only after success, which leaves `jpeg` alone on failure and keeps `buffer_` for the
  // next picture.
  jpeg->assign(buffer_.begin(), buffer_.begin() + size);
  return true;
}

bool JPEGEncoder::Encode(const Image& image,
                         float quality,
                         std::vector<char>* jpeg) {
  // Dereferencing relies on the Image factories, which refuse any layout that PixelLayoutFor does
  // not know.
  const PixelLayout layout =
      *PixelLayoutFor(image.bits_per_pixel(), image.bitmap_info());
  // Image does not cap the row distance: a one-row image passes with any distance that covers its
  // pixels, yet the coder takes it as an int.
  if (image.bytes_per_row() > INT_MAX)
    return false;
  const int width = static_cast<int>(image.width());
  const int height = static_cast<int>(image.height());
  return Code(
      width, height, jpeg, [&](unsigned char** out, unsigned long* size) {
        return tjCompress2(handle_, image.bytes(), width,
                           static_cast<int>(image.bytes_per_row()), height,
                           TurboJpegFormatFor(layout), out, size, TJSAMP_420,
                           JpegQuality(quality), TJFLAG_NOREALLOC);
      });
}

// The caller guarantees that the plane pointers and row distances cover the picture. For 5 x 3
// pixels, Cb and Cr must each hold 3 x 2 samples.
bool JPEGEncoder::EncodeYCbCr420(const YCbCr420Planes& planes,
                                 float quality,
                                 std::vector<char>* jpeg) {
  if (planes.width == 0 || planes.width > kMaxImageSide || planes.height == 0 ||
      planes.height > kMaxImageSide || planes.y_row_bytes > INT_MAX ||
      planes.chroma_row_bytes > INT_MAX) {
    return false;
  }
  const int width = static_cast<int>(planes.width);
  const int height = static_cast<int>(planes.height);
  // Plane order is fixed as Y, Cb, Cr, and `strides` has to follow it.
  const unsigned char* sources[] = {planes.y, planes.cb, planes.cr};
  const int strides[] = {static_cast<int>(planes.y_row_bytes),
                         static_cast<int>(planes.chroma_row_bytes),
                         static_cast<int>(planes.chroma_row_bytes)};
  return Code(
      width, height, jpeg, [&](unsigned char** out, unsigned long* size) {
        return tjCompressFromYUVPlanes(handle_, sources, width, strides, height,
                                       TJSAMP_420, out, size,
                                       JpegQuality(quality), TJFLAG_NOREALLOC);
      });
}

std::optional<std::vector<char>> EncodePNG(const Image& image) {
  const PixelLayout layout =
      *PixelLayoutFor(image.bits_per_pixel(), image.bitmap_info());
  // A negative alpha position means that the layout has no alpha byte.
  const bool opaque = layout.a < 0;
  const size_t width = image.width();
  const size_t channels = opaque ? 3 : 4;
  std::vector<uint8_t> rows(width * channels * image.height());
  std::vector<uint8_t> rgba(width * 4);
  for (size_t y = 0; y < image.height(); ++y) {
    // The source steps by bytes_per_row, skipping padding, while the output rows are packed. In an
    // opaque image 2 pixels wide, output row 1 starts at byte 1 * 2 * 3 = 6.
    RowToStraightRGBA(layout, image.bytes() + y * image.bytes_per_row(), width,
                      rgba.data());
    uint8_t* row = rows.data() + y * width * channels;
    for (size_t x = 0; x < width; ++x)
      std::copy_n(&rgba[x * 4], channels, row + x * channels);
  }
  png_image png = {};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(width);
  png.height = static_cast<png_uint_32>(image.height());
  png.format = opaque ? PNG_FORMAT_RGB : PNG_FORMAT_RGBA;
  const png_int_32 stride = static_cast<png_int_32>(width * channels);
  png_alloc_size_t size = 0;
  // With a null buffer libpng writes nothing and only reports the size needed, so the picture is
  // coded twice: once to measure and once to store.
  if (!png_image_write_to_memory(&png, nullptr, &size, 0, rows.data(), stride,
                                 nullptr)) {
    return std::nullopt;
  }
  std::vector<char> encoded(size);
  if (!png_image_write_to_memory(&png, encoded.data(), &size, 0, rows.data(),
                                 stride, nullptr)) {
    return std::nullopt;
  }
  // The second call sets `size` to the bytes really written, so the vector is cut to that.
  encoded.resize(size);
  return encoded;
}

}  // namespace cg
