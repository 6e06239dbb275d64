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

std::unique_ptr<cg::Image> RGBImage(const VideoFrameData& frame,
                                    const std::vector<char>& rgb) {
  return quartz_utils::ImageCreateFromBytesRGB(
      cg::Size{static_cast<float>(frame.width),
               static_cast<float>(frame.height)},
      frame.width * 3, rgb.data(), static_cast<int>(rgb.size()));
}

std::unique_ptr<cg::Image> ImageFrom420v(const VideoFrameData& frame) {
  if (frame.data.size() < kBiPlanarDescriptorSize)
    return nullptr;
  const char* descriptor = frame.data.data();
  std::vector<char> luma_rows;
  std::vector<char> chroma_rows;
  const char* luma = Plane(frame.data, ReadBigEndian32(descriptor),
                           ReadBigEndian32(descriptor + 4), frame.width,
                           frame.height, &luma_rows);
  const char* chroma = Plane(frame.data, ReadBigEndian32(descriptor + 8),
                             ReadBigEndian32(descriptor + 12), frame.width,
                             frame.height / 2, &chroma_rows);
  if (!luma || !chroma)
    return nullptr;
  // Zeroed, so that an odd last row or column is black, never old heap.
  std::vector<char> rgb(size_t{frame.width} * frame.height * 3);
  color_utils::YUV420BiPlanarToRGB(luma, chroma, rgb.data(), frame.width,
                                   frame.height);
  return RGBImage(frame, rgb);
}

std::unique_ptr<cg::Image> ImageFrom2vuy(const VideoFrameData& frame) {
  const size_t row_size = size_t{frame.width} * 2;
  std::vector<char> packed;
  const char* pixels =
      Plane(frame.data, 0, frame.stride > 0 ? frame.stride : row_size, row_size,
            frame.height, &packed);
  if (!pixels)
    return nullptr;
  std::vector<char> rgb(size_t{frame.width} * frame.height * 3);
  color_utils::YUV422toRGB(pixels, rgb.data(), frame.width, frame.height);
  return RGBImage(frame, rgb);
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
  if (!image)
    return false;
  std::optional<std::vector<char>> jpeg =
      quartz_utils::JPEGRepresentation(image.get(), kQuality);
  if (!jpeg)
    return false;
  out.width = in.width;
  out.height = in.height;
  out.key_frame = true;
  out.format = base::FourCharCode("jpeg");
  out.flags = in.flags;
  out.data = std::move(*jpeg);
  return true;
}

}  // namespace component
