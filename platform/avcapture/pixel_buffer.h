// Camera pictures in memory, as the capture layer hands them out: a pixel
// buffer in one of the camera's formats, wrapped in a sample buffer with its
// format description. Backends fill a buffer once and then share it
// read-only; any thread may read a buffer another made.
//
// '420v' buffers start with a 16-byte descriptor of big-endian 32-bit words
// {luma offset, luma row bytes, chroma offset, chroma row bytes}, offsets
// counted from the base address, followed by the two planes, so that a copy
// of the whole buffer from its base address carries its own layout.
#ifndef PLATFORM_AVCAPTURE_PIXEL_BUFFER_H_
#define PLATFORM_AVCAPTURE_PIXEL_BUFFER_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/four_char_code.h"

namespace avcapture {

inline constexpr uint32_t kPixelFormat420YpCbCr8BiPlanarVideoRange =
    base::FourCharCode("420v");
inline constexpr uint32_t kPixelFormat32BGRA = base::FourCharCode("BGRA");
inline constexpr uint32_t kPixelFormat422YpCbCr8 = base::FourCharCode("2vuy");

inline constexpr size_t kBiPlanarDescriptorSize = 16;

// One of the three formats above.
bool IsCameraPixelFormat(uint32_t pixel_format);

struct Dimensions {
  int32_t width = 0;
  int32_t height = 0;
};

struct FormatDescription {
  Dimensions dimensions;
  uint32_t media_subtype = 0;
};

class PixelBuffer {
 public:
  // A zero-filled picture of one of the three formats above; rows are
  // padded to a multiple of 16 bytes. Null for another format, or a side
  // that is not positive, or (for the luma/chroma formats) not even.
  static std::shared_ptr<PixelBuffer> Create(uint32_t pixel_format,
                                             int width,
                                             int height);

  PixelBuffer(const PixelBuffer&) = delete;
  PixelBuffer& operator=(const PixelBuffer&) = delete;

  uint32_t pixel_format() const { return pixel_format_; }
  int width() const { return width_; }
  int height() const { return height_; }

  // The base address is only given out while the buffer is locked; locks
  // nest.
  void LockBaseAddress() const;
  void UnlockBaseAddress() const;
  const uint8_t* base_address() const;
  // Every byte from the base address: for '420v' the descriptor and both
  // planes.
  size_t data_size() const { return bytes_.size(); }

  // Planes: one for the packed formats, luma and chroma for '420v'. For
  // the backends that fill the buffer; they need no lock.
  size_t plane_count() const { return planes_.size(); }
  uint8_t* plane_address(size_t plane);
  const uint8_t* plane_address(size_t plane) const;
  size_t plane_bytes_per_row(size_t plane) const;
  int plane_height(size_t plane) const;

 private:
  struct Plane {
    size_t offset;
    size_t bytes_per_row;
    int height;
  };

  PixelBuffer(uint32_t pixel_format,
              int width,
              int height,
              std::vector<Plane> planes,
              size_t size);

  const uint32_t pixel_format_;
  const int width_;
  const int height_;
  const std::vector<Plane> planes_;
  std::vector<uint8_t> bytes_;
  mutable std::atomic<int> lock_count_{0};
};

// One delivered camera frame.
class SampleBuffer {
 public:
  explicit SampleBuffer(std::shared_ptr<const PixelBuffer> image_buffer);

  const PixelBuffer* image_buffer() const { return image_buffer_.get(); }
  const FormatDescription& format_description() const { return format_; }

 private:
  const std::shared_ptr<const PixelBuffer> image_buffer_;
  const FormatDescription format_;
};

}  // namespace avcapture

#endif  // PLATFORM_AVCAPTURE_PIXEL_BUFFER_H_
