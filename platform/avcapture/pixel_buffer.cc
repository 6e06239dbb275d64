/*
 * Lays out and allocates camera pictures in one block of bytes. Create() works out the planes and
 * the total size for a format, and for '420v' also writes that layout into the head of the block.
 * The plane accessors then add the stored offsets to the block's start. The lock count only
 * governs whether the base address is given out; it does not make threads wait for each other.
 */
#include "platform/avcapture/pixel_buffer.h"

#include "base/logging.h"

namespace avcapture {

namespace {

size_t AlignRow(size_t bytes) {
  // Adding 15 and clearing the low four bits rounds up: 20 becomes 32, while 16 stays 16.
  return (bytes + 15) & ~size_t{15};
}

void WriteBigEndian32(uint8_t* out, size_t value) {
  out[0] = static_cast<uint8_t>(value >> 24);
  out[1] = static_cast<uint8_t>(value >> 16);
  out[2] = static_cast<uint8_t>(value >> 8);
  out[3] = static_cast<uint8_t>(value);
}

}  // namespace

bool IsCameraPixelFormat(uint32_t pixel_format) {
  return pixel_format == kPixelFormat420YpCbCr8BiPlanarVideoRange ||
         pixel_format == kPixelFormat32BGRA ||
         pixel_format == kPixelFormat422YpCbCr8;
}

std::shared_ptr<PixelBuffer> PixelBuffer::Create(uint32_t pixel_format,
                                                 int width,
                                                 int height) {
  if (width <= 0 || height <= 0)
    return nullptr;
  const size_t w = static_cast<size_t>(width);
  std::vector<Plane> planes;
  size_t size = 0;
  switch (pixel_format) {
    case kPixelFormat420YpCbCr8BiPlanarVideoRange: {
      // One chroma pair serves a 2x2 block, so both sides must divide by two.
      if (width % 2 || height % 2)
        return nullptr;
      const size_t row = AlignRow(w);
      planes.push_back({kBiPlanarDescriptorSize, row, height});
      // Chroma has half as many pairs as luma has pixels across, at two bytes each, so its rows
      // are as long as luma rows. For 20x6 the row is 32 bytes, luma starts at 16, chroma at 16 +
      // 192 = 208, and the size is 208 + 96 = 304.
      const size_t chroma = kBiPlanarDescriptorSize + row * height;
      planes.push_back({chroma, row, height / 2});
      size = chroma + row * (height / 2);
      break;
    }
    case kPixelFormat32BGRA:
      planes.push_back({0, AlignRow(w * 4), height});
      size = planes[0].bytes_per_row * height;
      break;
    case kPixelFormat422YpCbCr8:
      // Two neighbouring pixels share four bytes, so only the width has to be even.
      if (width % 2)
        return nullptr;
      planes.push_back({0, AlignRow(w * 2), height});
      size = planes[0].bytes_per_row * height;
      break;
    default:
      return nullptr;
  }
  std::shared_ptr<PixelBuffer> buffer(
      new PixelBuffer(pixel_format, width, height, std::move(planes), size));
  if (pixel_format == kPixelFormat420YpCbCr8BiPlanarVideoRange) {
    uint8_t* descriptor = buffer->bytes_.data();
    for (size_t i = 0; i < 2; ++i) {
      // Plane 0 fills bytes 0 to 7 and plane 1 bytes 8 to 15, each as offset, then row length.
      WriteBigEndian32(descriptor + i * 8, buffer->planes_[i].offset);
      WriteBigEndian32(descriptor + i * 8 + 4,
                       buffer->planes_[i].bytes_per_row);
    }
  }
  return buffer;
}

PixelBuffer::PixelBuffer(uint32_t pixel_format,
                         int width,
                         int height,
                         std::vector<Plane> planes,
                         size_t size)
    : pixel_format_(pixel_format),
      width_(width),
      height_(height),
      planes_(std::move(planes)),
      bytes_(size) {}

void PixelBuffer::LockBaseAddress() const {
  ++lock_count_;
}

void PixelBuffer::UnlockBaseAddress() const {
  // fetch_sub returns the count from before the subtraction, so the last valid unlock sees 1 and
  // an unmatched one sees 0 or less.
  const int before = lock_count_.fetch_sub(1);
  CHECK(before > 0) << "a pixel buffer unlocked more often than locked";
}

const uint8_t* PixelBuffer::base_address() const {
  return lock_count_ > 0 ? bytes_.data() : nullptr;
}

uint8_t* PixelBuffer::plane_address(size_t plane) {
  return bytes_.data() + planes_[plane].offset;
}

const uint8_t* PixelBuffer::plane_address(size_t plane) const {
  return bytes_.data() + planes_[plane].offset;
}

size_t PixelBuffer::plane_bytes_per_row(size_t plane) const {
  return planes_[plane].bytes_per_row;
}

int PixelBuffer::plane_height(size_t plane) const {
  return planes_[plane].height;
}

// The picture must not be null. The format is read from the member, which is declared and so
// initialised first; the parameter has been moved from by then.
SampleBuffer::SampleBuffer(std::shared_ptr<const PixelBuffer> image_buffer)
    : image_buffer_(std::move(image_buffer)),
      format_{{image_buffer_->width(), image_buffer_->height()},
              image_buffer_->pixel_format()} {}

}  // namespace avcapture
