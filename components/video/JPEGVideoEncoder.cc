/*
 * Turns one raw picture into JPEG bytes. Encode checks the size, Code picks a route by format, and
 * the output's other fields are set only once coding has succeeded. An even-sized '420v' picture
 * goes to the coder as planes; the rest first become an image. Offsets and row bytes for '420v'
 * and '2vuy' pass through PlaneStart before pixels are read. The member buffers are scratch space
 * overwritten by later calls, so calls on one encoder must not overlap.
 */
#include "components/video/JPEGVideoEncoder.h"

#include <climits>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "base/color_utils.h"
#include "base/four_char_code.h"
#include "base/quartz_utils.h"

namespace component {

namespace {

constexpr size_t kBiPlanarDescriptorSize = 16;

// The bytes are read as unsigned because a signed char of 0x80 or more would spread its sign bit
// over the higher bytes. Bytes 00 00 01 40 give 320.
uint32 ReadBigEndian32(const char* bytes) {
  const auto* b = reinterpret_cast<const unsigned char*>(bytes);
  return uint32{b[0]} << 24 | uint32{b[1]} << 16 | uint32{b[2]} << 8 | b[3];
}

// The start of a plane of `rows` rows of `row_size` bytes, `row_bytes`
// apart from `offset` on; null when the data does not hold it.
const char* PlaneStart(const std::vector<char>& data,
                       size_t offset,
                       size_t row_bytes,
                       size_t row_size,
                       size_t rows) {
  // The offset is compared before it is added to the pointer or subtracted from the size, so
  // neither can leave the data. Once past this line and the empty case, `row_bytes` is at least
  // `row_size` and not zero, so it can divide below.
  if (offset > data.size() || row_bytes < row_size)
    return nullptr;
  const char* start = data.data() + offset;
  if (rows == 0 || row_size == 0)
    return start;
  const size_t available = data.size() - offset;
  // The last row needs only `row_size` bytes, not its gap. Dividing avoids a product of row bytes
  // and rows that could overflow. With 8 rows of 16 bytes, 40 apart, 296 bytes suffice: (296 - 16)
  // / 40 = 7. With 295 the quotient is 6 and the plane is refused.
  if (available < row_size || (available - row_size) / row_bytes < rows - 1)
    return nullptr;
  return start;
}

// The plane at `start` with rows without gaps: itself, or its rows gathered
// into `packed`, as the pixel converters read rows without gaps.
const char* Gathered(const char* start,
                     size_t row_bytes,
                     size_t row_size,
                     size_t rows,
                     std::vector<char>* packed) {
  // A null start is handed on, so a caller can nest PlaneStart in this call and test the result
  // once.
  if (!start || row_bytes == row_size)
    return start;
  packed->resize(row_size * rows);
  for (size_t row = 0; row < rows; ++row) {
    // Copies `row_size` bytes, never `row_bytes`, since the data may end right after the last
    // row's pixels.
    std::memcpy(packed->data() + row * row_size, start + row * row_bytes,
                row_size);
  }
  return packed->data();
}

// Where the planes of a '420v' camera buffer lie, as its descriptor says.
struct BiPlanar {
  const char* luma = nullptr;
  size_t luma_row_bytes = 0;
  const char* chroma = nullptr;
  size_t chroma_row_bytes = 0;
};

std::optional<BiPlanar> Locate420v(const VideoFrameData& frame) {
  if (frame.data.size() < kBiPlanarDescriptorSize)
    return std::nullopt;
  const char* descriptor = frame.data.data();
  BiPlanar planes;
  planes.luma_row_bytes = ReadBigEndian32(descriptor + 4);
  planes.chroma_row_bytes = ReadBigEndian32(descriptor + 12);
  // The offsets count from the start of the data, descriptor included.
  planes.luma = PlaneStart(frame.data, ReadBigEndian32(descriptor),
                           planes.luma_row_bytes, frame.width, frame.height);
  // Chroma has half the rows, but each is as wide in bytes as a luma row, because two bytes serve
  // two pixels. A 16x8 picture has 4 chroma rows of 16 bytes.
  planes.chroma =
      PlaneStart(frame.data, ReadBigEndian32(descriptor + 8),
                 planes.chroma_row_bytes, frame.width, frame.height / 2);
  if (!planes.luma || !planes.chroma)
    return std::nullopt;
  return planes;
}

// An image reading `pixels` in place: `bytes_per_pixel` bytes R, G, B (and
// an ignored fourth), rows without gaps.
std::unique_ptr<cg::Image> ImageOver(const VideoFrameData& frame,
                                     const std::vector<char>& pixels,
                                     size_t bytes_per_pixel) {
  // The image borrows `pixels`, so the vector must not be resized or refilled while the image
  // lives. Code drops the image before it returns, ahead of the next refill.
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
  // The length is passed on as an int, so a larger one is refused here rather than cut down by the
  // cast.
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
  // The size is checked before Code runs, so the buffer sizes computed there come from bounded,
  // nonzero sides.
  if (in.width == 0 || in.height == 0 || in.width > cg::kMaxImageSide ||
      in.height > cg::kMaxImageSide || !Code(in, &out.data)) {
    return false;
  }
  out.width = in.width;
  out.height = in.height;
  out.key_frame = true;
  out.format = base::FourCharCode("jpeg");
  out.flags = in.flags;
  return true;
}

// A format without a case leaves `image` null and gives false, as does a picture whose planes or
// rows are refused.
bool JPEGVideoEncoder::Code(const VideoFrameData& in, std::vector<char>* jpeg) {
  std::unique_ptr<cg::Image> image;
  switch (in.format) {
    case base::FourCharCode("420v"):
      // The planes route needs chroma planes of exactly half the width and height, so a picture
      // with an odd side goes through R, G, B instead.
      if (in.width % 2 == 0 && in.height % 2 == 0)
        return CodeFrom420vPlanes(in, jpeg);
      image = ImageFrom420v(in);
      break;
    case base::FourCharCode("BGRA"):
      image = ImageFromBGRA(in);
      break;
    case base::FourCharCode("2vuy"):
      image = ImageFrom2vuy(in);
      break;
  }
  return image && jpeg_.Encode(*image, kQuality, jpeg);
}

bool JPEGVideoEncoder::CodeFrom420vPlanes(const VideoFrameData& frame,
                                          std::vector<char>* jpeg) {
  const std::optional<BiPlanar> planes = Locate420v(frame);
  if (!planes)
    return false;
  // Every byte is overwritten, so a steady size clears nothing.
  const size_t luma_size = size_t{frame.width} * frame.height;
  // Both sides are even here, so a quarter of the luma size is exact: 320x240 gives 76800 luma
  // bytes and 19200 for each chroma plane.
  luma_.resize(luma_size);
  cb_.resize(luma_size / 4);
  cr_.resize(luma_size / 4);
  // Takes the row bytes of both planes, so padded rows need no gathering on this route.
  color_utils::YUV420BiPlanarToFullRangePlanes(
      planes->luma, planes->luma_row_bytes, planes->chroma,
      planes->chroma_row_bytes, frame.width, frame.height, luma_.data(),
      cb_.data(), cr_.data());
  cg::YCbCr420Planes coded;
  coded.width = frame.width;
  coded.height = frame.height;
  coded.y = luma_.data();
  coded.cb = cb_.data();
  coded.cr = cr_.data();
  coded.y_row_bytes = frame.width;
  coded.chroma_row_bytes = frame.width / 2;
  return jpeg_.EncodeYCbCr420(coded, kQuality, jpeg);
}

std::unique_ptr<cg::Image> JPEGVideoEncoder::ImageFrom420v(
    const VideoFrameData& frame) {
  const std::optional<BiPlanar> planes = Locate420v(frame);
  if (!planes)
    return nullptr;
  // Luma and chroma are gathered into separate vectors because the converter reads both at once.
  const char* luma = Gathered(planes->luma, planes->luma_row_bytes, frame.width,
                              frame.height, &luma_rows_);
  const char* chroma = Gathered(planes->chroma, planes->chroma_row_bytes,
                                frame.width, frame.height / 2, &chroma_rows_);
  // Every byte is written but for the odd last row or column, which must be
  // black, never an older picture.
  pixels_.assign(size_t{frame.width} * frame.height * 4, 0);
  color_utils::YUV420BiPlanarToRGBX(luma, chroma, pixels_.data(), frame.width,
                                    frame.height);
  return ImageOver(frame, pixels_, 4);
}

std::unique_ptr<cg::Image> JPEGVideoEncoder::ImageFrom2vuy(
    const VideoFrameData& frame) {
  const size_t row_size = size_t{frame.width} * 2;
  // A stride of 0 or less means rows without gaps. A positive one shorter than a row, such as 30
  // for 16 pixels of 2 bytes, is refused by PlaneStart.
  const size_t row_bytes = frame.stride > 0 ? frame.stride : row_size;
  const char* packed =
      Gathered(PlaneStart(frame.data, 0, row_bytes, row_size, frame.height),
               row_bytes, row_size, frame.height, &luma_rows_);
  if (!packed)
    return nullptr;
  // Zeroed on each call because the converter leaves the last row of an odd height unwritten, and
  // `pixels_` may still hold an earlier picture.
  pixels_.assign(size_t{frame.width} * frame.height * 3, 0);
  color_utils::YUV422toRGB(packed, pixels_.data(), frame.width, frame.height);
  return ImageOver(frame, pixels_, 3);
}

}  // namespace component
