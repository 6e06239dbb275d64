// Immutable raster images of 8-bit RGB pixels, described by the platform's
// bitmap-info word. An image owns its pixels or reads a caller's bytes in
// place; either way every constructor checks the bytes against the layout.
#ifndef PLATFORM_CG_IMAGE_H_
#define PLATFORM_CG_IMAGE_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace cg {

// Alpha info: the low five bits of a bitmap-info word.
enum ImageAlphaInfo : uint32_t {
  kImageAlphaNone = 0,
  kImageAlphaPremultipliedLast = 1,
  kImageAlphaPremultipliedFirst = 2,
  kImageAlphaLast = 3,
  kImageAlphaFirst = 4,
  kImageAlphaNoneSkipLast = 5,
  kImageAlphaNoneSkipFirst = 6,
  kImageAlphaOnly = 7,
};

inline constexpr uint32_t kBitmapAlphaInfoMask = 0x1F;
inline constexpr uint32_t kBitmapFloatComponents = 0x100;
inline constexpr uint32_t kBitmapByteOrderMask = 0x7000;
inline constexpr uint32_t kBitmapByteOrderDefault = 0x0000;
inline constexpr uint32_t kBitmapByteOrder16Little = 0x1000;
inline constexpr uint32_t kBitmapByteOrder32Little = 0x2000;
inline constexpr uint32_t kBitmapByteOrder16Big = 0x3000;
inline constexpr uint32_t kBitmapByteOrder32Big = 0x4000;

// No image or bitmap context is wider or taller than this.
inline constexpr size_t kMaxImageSide = 8192;

// Geometry and pixel layout of a raster. Components are always 8 bits;
// 24 bits per pixel means R, G, B with no alpha.
struct BitmapLayout {
  size_t width = 0;
  size_t height = 0;
  size_t bits_per_pixel = 32;
  size_t bytes_per_row = 0;
  uint32_t bitmap_info = 0;
};

class Image {
 public:
  // The constructors give null when the layout is not one this layer reads
  // (24 bits with no alpha, or 32 bits with any alpha info but "none" and
  // "only", in the default, 32-bit big or 32-bit little byte order), when a
  // side is 0 or above kMaxImageSide, when rows are shorter than a row of
  // pixels, or when `length` does not reach the last pixel of the last row.
  //
  // Copies `length` bytes from `data`.
  static std::unique_ptr<Image> CreateCopy(const BitmapLayout& layout,
                                           const void* data,
                                           size_t length,
                                           bool should_interpolate);
  // Reads `data` in place: the bytes must stay valid and unchanged for as
  // long as the image lives.
  static std::unique_ptr<Image> CreateInPlace(const BitmapLayout& layout,
                                              const void* data,
                                              size_t length,
                                              bool should_interpolate);
  // Takes `pixels` over.
  static std::unique_ptr<Image> CreateWithPixels(const BitmapLayout& layout,
                                                 std::vector<char> pixels,
                                                 bool should_interpolate);

  // Hands the image's bytes over without copying them when it owns them;
  // an image that reads someone else's bytes gives a copy.
  static std::vector<char> TakeBytes(std::unique_ptr<Image> image);

  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;
  ~Image();

  size_t width() const { return layout_.width; }
  size_t height() const { return layout_.height; }
  size_t bits_per_pixel() const { return layout_.bits_per_pixel; }
  size_t bytes_per_row() const { return layout_.bytes_per_row; }
  uint32_t bitmap_info() const { return layout_.bitmap_info; }
  uint32_t alpha_info() const {
    return layout_.bitmap_info & kBitmapAlphaInfoMask;
  }
  uint32_t byte_order() const {
    return layout_.bitmap_info & kBitmapByteOrderMask;
  }
  const BitmapLayout& layout() const { return layout_; }
  // Whether drawing it scaled smooths it (otherwise nearest pixel).
  bool should_interpolate() const { return should_interpolate_; }

  // All bytes of the image's data, as many as it was made with.
  const uint8_t* bytes() const { return bytes_; }
  size_t length() const { return length_; }

 private:
  Image(const BitmapLayout& layout,
        std::vector<char> owned,
        const uint8_t* bytes,
        size_t length,
        bool should_interpolate);

  const BitmapLayout layout_;
  std::vector<char> owned_;
  const uint8_t* const bytes_;
  const size_t length_;
  const bool should_interpolate_;
};

}  // namespace cg

#endif  // PLATFORM_CG_IMAGE_H_
