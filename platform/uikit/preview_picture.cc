/*
 * Turns the newest frame of a preview layer into packed RGB bytes. PreviewPicture checks plane
 * count, row lengths and plane heights against the picture's size before it reads pixels.
 * Two-plane 4:2:0 frames are stripped of row padding by PackedPlane and then converted, while BGRA
 * frames are reordered in place of a converter call. A refused layout still leaves the picture
 * resized and zeroed, so the result must be checked before the picture is used.
 */
#include "platform/uikit/preview_picture.h"

#include <cstring>

#include "base/color_utils.h"
#include "platform/avcapture/pixel_buffer.h"
#include "platform/avcapture/preview_layer.h"

namespace uikit {
namespace {

// The plane's rows without the padding at their ends.
std::vector<char> PackedPlane(const avcapture::PixelBuffer& buffer,
                              size_t plane,
                              size_t row_bytes) {
  // row_bytes must not exceed the stride. With 6 bytes a row and a stride of 8, row 1 is read from
  // offset 8 and written at offset 6.
  const int rows = buffer.plane_height(plane);
  const size_t stride = buffer.plane_bytes_per_row(plane);
  const uint8_t* source = buffer.plane_address(plane);
  std::vector<char> packed(row_bytes * static_cast<size_t>(rows));
  for (int row = 0; row < rows; ++row) {
    std::memcpy(packed.data() + row_bytes * static_cast<size_t>(row),
                source + stride * static_cast<size_t>(row), row_bytes);
  }
  return packed;
}

}  // namespace

bool PreviewPicture(const avcapture::PreviewLayer& layer, RgbPicture* picture) {
  // The shared pointer keeps the frame alive while its pixels are read.
  const std::shared_ptr<const avcapture::SampleBuffer> frame =
      layer.last_frame();
  if (!frame || !frame->image_buffer())
    return false;
  const avcapture::PixelBuffer& buffer = *frame->image_buffer();
  const int width = buffer.width();
  const int height = buffer.height();
  if (width <= 0 || height <= 0)
    return false;
  const auto w = static_cast<size_t>(width);
  picture->width = width;
  picture->height = height;
  picture->rgb.assign(w * 3 * static_cast<size_t>(height), 0);
  // Plane addresses are used only between here and the unlock, so the branches below set a flag
  // instead of returning.
  buffer.LockBaseAddress();
  bool shown = true;
  if (buffer.pixel_format() ==
          avcapture::kPixelFormat420YpCbCr8BiPlanarVideoRange &&
      buffer.plane_count() == 2 && buffer.plane_bytes_per_row(0) >= w &&
      buffer.plane_bytes_per_row(1) >= (w + 1) / 2 * 2 &&
      buffer.plane_height(0) >= height &&
      buffer.plane_height(1) >= (height + 1) / 2) {
    const std::vector<char> luma = PackedPlane(buffer, 0, w);
    // Two columns share one pair of chroma bytes, rounded up: a width of 5 needs 3 pairs, which is
    // 6 bytes.
    const std::vector<char> chroma = PackedPlane(buffer, 1, (w + 1) / 2 * 2);
    color_utils::YUV420BiPlanarToRGB(
        luma.data(), chroma.data(),
        reinterpret_cast<char*>(picture->rgb.data()), width, height);
  } else if (buffer.pixel_format() == avcapture::kPixelFormat32BGRA &&
             buffer.plane_count() == 1 &&
             buffer.plane_bytes_per_row(0) >= w * 4 &&
             buffer.plane_height(0) >= height) {
    uint8_t* out = picture->rgb.data();
    for (int row = 0; row < height; ++row) {
      const uint8_t* pixel =
          buffer.plane_address(0) +
          buffer.plane_bytes_per_row(0) * static_cast<size_t>(row);
      // Bytes lie as B, G, R, A, so 2, 1, 0 are written and the fourth is skipped.
      for (size_t column = 0; column < w; ++column, pixel += 4) {
        *out++ = pixel[2];
        *out++ = pixel[1];
        *out++ = pixel[0];
      }
    }
  } else {
    shown = false;
  }
  buffer.UnlockBaseAddress();
  return shown;
}

}  // namespace uikit
