#include "components/video/JPEGVideoEncoder.h"

#include <climits>
#include <cstring>
#include <memory>
#include <vector>

#include "base/color_utils.h"
#include "base/four_char_code.h"
#include "base/quartz_utils.h"

namespace component {

namespace {

constexpr size_t kBiPlanarDescriptorSize = 16;

uint32 ReadBigEndian32(const char* bytes) {
  const auto* b = reinterpret_cast<const unsigned char*>(bytes);
  return uint32{b[0]} << 24 | uint32{b[1]} << 16 | uint32{b[2]} << 8 | b[3];
}

// A plane of `rows` rows of `row_size` bytes, `row_bytes` apart from
// `offset` on; null when the data does not hold it. Rows with gaps are
// gathered into `packed`, as the converters read rows without gaps.
const char* Plane(const std::vector<char>& data,
                  size_t offset,
                  size_t row_bytes,
                  size_t row_size,
                  size_t rows,
                  std::vector<char>* packed) {
  if (offset > data.size() || row_bytes < row_size)
    return nullptr;
  const char* start = data.data() + offset;
  if (rows == 0 || row_size == 0)
    return start;
  const size_t available = data.size() - offset;
  if (available < row_size || (available - row_size) / row_bytes < rows - 1)
    return nullptr;
  if (row_bytes == row_size)
    return start;
  packed->resize(row_size * rows);
  for (size_t row = 0; row < rows; ++row) {
    std::memcpy(packed->data() + row * row_size, start + row * row_bytes,
                row_size);
  }
  return packed->data();
}

// An image reading `pixels` in place: `bytes_per_pixel` bytes R, G, B (and
// an ignored fourth), rows without gaps.
std::unique_ptr<cg::Image> ImageOver(const VideoFrameData& frame,
                                     const std::vector<char>& pixels,
                                     size_t bytes_per_pixel) {
  cg::BitmapLayout layout;
  layout.width = frame.width;
  layout.height = frame.height;
  layout.bits_per_pixel = bytes_per_pixel * 8;
  layout.bytes_per_row = frame.width * bytes_per_pixel;
  layout.bitmap_info =
      bytes_per_pixel == 4 ? cg::kImageAlphaNoneSkipLast : cg::kImageAlphaNone;
  return cg::Image::CreateInPlace(layout, pixels.data(), pixels.size(), false);
}

std::unique_ptr<cg::Image> ImageFromBGRA(const VideoFrameData& frame) {
  if (frame.data.size() > INT_MAX || frame.stride < 0)
    return nullptr;
  // The image checks the rows and the length against the data.
  return quartz_utils::ImageCreateFromBytesBGRA(
      cg::Size{static_cast<float>(frame.width),
               static_cast<float>(frame.height)},
      frame.stride, frame.data.data(), static_cast<int>(frame.data.size()));
}

}  // namespace

JPEGVideoEncoder::JPEGVideoEncoder() = default;

JPEGVideoEncoder::~JPEGVideoEncoder() = default;

bool JPEGVideoEncoder::Encode(const VideoFrameData& in, VideoFrameData& out) {
  if (in.width == 0 || in.height == 0 || in.width > cg::kMaxImageSide ||
      in.height > cg::kMaxImageSide) {
    return false;
  }
  std::unique_ptr<cg::Image> image;
  switch (in.format) {
    case base::FourCharCode("420v"):
      image = ImageFrom420v(in);
      break;
    case base::FourCharCode("BGRA"):
      image = ImageFromBGRA(in);
      break;
    case base::FourCharCode("2vuy"):
      image = ImageFrom2vuy(in);
      break;
  }
  if (!image || !jpeg_.Encode(*image, kQuality, &out.data))
    return false;
  out.width = in.width;
  out.height = in.height;
  out.key_frame = true;
  out.format = base::FourCharCode("jpeg");
  out.flags = in.flags;
  return true;
}

std::unique_ptr<cg::Image> JPEGVideoEncoder::ImageFrom420v(
    const VideoFrameData& frame) {
  if (frame.data.size() < kBiPlanarDescriptorSize)
    return nullptr;
  const char* descriptor = frame.data.data();
  const char* luma = Plane(frame.data, ReadBigEndian32(descriptor),
                           ReadBigEndian32(descriptor + 4), frame.width,
                           frame.height, &luma_rows_);
  const char* chroma = Plane(frame.data, ReadBigEndian32(descriptor + 8),
                             ReadBigEndian32(descriptor + 12), frame.width,
                             frame.height / 2, &chroma_rows_);
  if (!luma || !chroma)
    return nullptr;
  // Every byte is written but for an odd last row or column, which must be
  // black, never an older picture.
  if (pixels_.size() != size_t{frame.width} * frame.height * 4 ||
      frame.width % 2 || frame.height % 2) {
    pixels_.assign(size_t{frame.width} * frame.height * 4, 0);
  }
  color_utils::YUV420BiPlanarToRGBX(luma, chroma, pixels_.data(), frame.width,
                                    frame.height);
  return ImageOver(frame, pixels_, 4);
}

std::unique_ptr<cg::Image> JPEGVideoEncoder::ImageFrom2vuy(
    const VideoFrameData& frame) {
  const size_t row_size = size_t{frame.width} * 2;
  const char* packed =
      Plane(frame.data, 0, frame.stride > 0 ? frame.stride : row_size, row_size,
            frame.height, &luma_rows_);
  if (!packed)
    return nullptr;
  pixels_.assign(size_t{frame.width} * frame.height * 3, 0);
  color_utils::YUV422toRGB(packed, pixels_.data(), frame.width, frame.height);
  return ImageOver(frame, pixels_, 3);
}

}  // namespace component
