// A bitmap drawing context: a raster of 32-bit A,R,G,B ('premultiplied
// first') or X,R,G,B ('skip first') pixels with a current transform from
// y-up user space to the bitmap, into which images are drawn scaled, turned
// or mirrored. Row 0 in memory is the top of the picture. Drawing is done by
// the time a call returns. One context is used by one thread at a time.
#ifndef PLATFORM_CG_BITMAP_CONTEXT_H_
#define PLATFORM_CG_BITMAP_CONTEXT_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/cg/geometry.h"
#include "platform/cg/image.h"

typedef union pixman_image pixman_image_t;

namespace cg {

class BitmapContext {
 public:
  // Draws into `data`, rows `bytes_per_row` apart (the caller keeps the
  // buffer alive and 4-byte aligned), or into a zeroed buffer of its own
  // when `data` is null (then `bytes_per_row` 0 means width x 4).
  // `bitmap_info` must be kImageAlphaPremultipliedFirst or
  // kImageAlphaNoneSkipFirst in the default byte order. Null for any other
  // layout, a side of 0 or above kMaxImageSide, rows shorter than width x 4
  // or not a multiple of 4 bytes, or a misaligned buffer.
  static std::unique_ptr<BitmapContext> Create(void* data,
                                               size_t width,
                                               size_t height,
                                               size_t bytes_per_row,
                                               uint32_t bitmap_info);

  BitmapContext(const BitmapContext&) = delete;
  BitmapContext& operator=(const BitmapContext&) = delete;
  ~BitmapContext();

  size_t width() const { return width_; }
  size_t height() const { return height_; }
  size_t bytes_per_row() const { return bytes_per_row_; }
  uint32_t bitmap_info() const { return bitmap_info_; }
  uint8_t* data() { return data_; }

  // Each applies the new transform to user coordinates before the current
  // one: CTM = t x CTM.
  void TranslateCTM(float tx, float ty);
  void RotateCTM(float angle);
  void ConcatCTM(const AffineTransform& transform);

  // Colour components from 0 to 1, not premultiplied.
  void SetRGBFillColor(float red, float green, float blue, float alpha);
  // Composites the fill colour over the device pixels whose centres lie in
  // the box around `rect` under the current transform.
  void FillRect(const Rect& rect);
  // Composites `image` over the bitmap, stretched over `rect` in user space
  // (its top row at the rectangle's top) and clipped to the bitmap.
  void DrawImage(const Rect& rect, const Image& image);

  // A copy of the bitmap's pixels as an image of the same layout.
  std::unique_ptr<Image> CreateImage() const;

 private:
  // Device pixels [x0, x1) x [y0, y1), rows counted from the top.
  struct Box {
    int x0 = 0;
    int y0 = 0;
    int x1 = 0;
    int y1 = 0;
  };

  BitmapContext(std::vector<uint8_t> owned,
                uint8_t* data,
                size_t width,
                size_t height,
                size_t bytes_per_row,
                uint32_t bitmap_info);

  Box DeviceBox(const Rect& rect) const;
  // Draws through `m`, the map from bitmap to image coordinates, when it
  // takes pixels onto pixels one to one (quarter turns, mirrors, whole-pixel
  // shifts): copying words, turned in blocks, is many times faster there
  // than pixman's general transform path.
  void DrawPixelForPixel(const Image& image,
                         const AffineTransform& m,
                         const Box& box);
  // Draws through `m` when it only scales, and mirrors at most left to
  // right, a 32-bit image with premultiplied or no alpha: the image's bytes
  // are scaled each on its own and then put into the bitmap in its byte
  // order, written backwards for a mirror. Smoothed, a row at a time with
  // pixman's bilinear arithmetic, fetching the rows ahead; otherwise
  // through pixman's fast scaling paths, which only serve a few format pairs
  // (and none that writes this bitmap's). False when it does not apply.
  bool DrawScaled(const Image& image, const AffineTransform& m, const Box& box);
  pixman_image_t* CreateTarget();

  std::vector<uint8_t> owned_;
  uint8_t* const data_;
  const size_t width_;
  const size_t height_;
  const size_t bytes_per_row_;
  const uint32_t bitmap_info_;
  AffineTransform ctm_;
  float fill_[4] = {0, 0, 0, 1};
  // DrawScaled's scaled pixels, and the source column and weights of each
  // pixel of a smoothed row; kept between draws.
  std::vector<uint32_t> scratch_;
  std::vector<uint32_t> columns_;
};

}  // namespace cg

#endif  // PLATFORM_CG_BITMAP_CONTEXT_H_
