/*
 * Pins down the memory layout of pixel buffers: row padding, total size, and the descriptor that
 * leads '420v' data. It also checks which formats and sizes are refused and when the base address
 * is available. Expected sizes are spelled out as sums, so a changed layout shows which part
 * moved.
 */
#include "platform/avcapture/pixel_buffer.h"

#include "gtest/gtest.h"

namespace avcapture {
namespace {

uint32_t BigEndianWord(const uint8_t* bytes) {
  // Widening to unsigned before shifting keeps a top byte of 128 or more out of an int's sign bit.
  return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 |
         uint32_t{bytes[2]} << 8 | bytes[3];
}

TEST(PixelBufferTest, Layouts) {
  // Widths 5 and 6 exercise the padding: 5 BGRA pixels take 20 bytes, padded to 32, and 6 luma
  // bytes are padded to 16. The 640-wide rows are already multiples of 16.
  const struct {
    uint32_t format;
    int width;
    int height;
    size_t data_size;
    size_t row_bytes;
  } kCases[] = {
      {kPixelFormat32BGRA, 4, 2, 16 * 2, 16},
      {kPixelFormat32BGRA, 5, 3, 32 * 3, 32},
      {kPixelFormat422YpCbCr8, 4, 2, 16 * 2, 16},
      {kPixelFormat422YpCbCr8, 640, 480, 1280 * 480, 1280},
      {kPixelFormat420YpCbCr8BiPlanarVideoRange, 6, 4, 16 + 16 * 4 + 16 * 2,
       16},
      {kPixelFormat420YpCbCr8BiPlanarVideoRange, 640, 480,
       16 + 640 * 480 * 3 / 2, 640},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    auto buffer = PixelBuffer::Create(c.format, c.width, c.height);
    ASSERT_TRUE(buffer);
    EXPECT_EQ(buffer->data_size(), c.data_size);
    EXPECT_EQ(buffer->plane_bytes_per_row(0), c.row_bytes);
  }
}

TEST(PixelBufferTest, BiPlanarDescriptorLeadsTheData) {
  auto buffer =
      PixelBuffer::Create(kPixelFormat420YpCbCr8BiPlanarVideoRange, 20, 6);
  ASSERT_TRUE(buffer);
  buffer->LockBaseAddress();
  const uint8_t* base = buffer->base_address();
  ASSERT_TRUE(base);
  EXPECT_EQ(BigEndianWord(base), 16u);
  EXPECT_EQ(BigEndianWord(base + 4), 32u);
  EXPECT_EQ(BigEndianWord(base + 8), 16u + 32 * 6);
  EXPECT_EQ(BigEndianWord(base + 12), 32u);
  // The descriptor and the plane accessor must agree on where chroma starts, here byte 208.
  EXPECT_EQ(buffer->plane_address(1) - base, 16 + 32 * 6);
  EXPECT_EQ(buffer->plane_height(1), 3);
  buffer->UnlockBaseAddress();
}

TEST(PixelBufferTest, RefusesWhatNoCameraGives) {
  const struct {
    uint32_t format;
    int width;
    int height;
  } kCases[] = {
      {base::FourCharCode("jpeg"), 4, 4},
      {24, 4, 4},
      {kPixelFormat32BGRA, 0, 4},
      {kPixelFormat32BGRA, 4, -2},
      {kPixelFormat422YpCbCr8, 5, 4},
      {kPixelFormat420YpCbCr8BiPlanarVideoRange, 4, 5},
  };
  for (const auto& c : kCases)
    EXPECT_FALSE(PixelBuffer::Create(c.format, c.width, c.height));
}

TEST(PixelBufferTest, BaseAddressOnlyWhileLocked) {
  auto buffer = PixelBuffer::Create(kPixelFormat32BGRA, 2, 2);
  EXPECT_FALSE(buffer->base_address());
  buffer->LockBaseAddress();
  buffer->LockBaseAddress();
  // Two locks less one unlock leave a count of 1, so the address must still be given.
  buffer->UnlockBaseAddress();
  EXPECT_TRUE(buffer->base_address());
  buffer->UnlockBaseAddress();
  EXPECT_FALSE(buffer->base_address());
}

}  // namespace
}  // namespace avcapture
