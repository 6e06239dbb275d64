// A steady stream of pictures must not rebuild the converters' drawing
// buffers: only the output's data is allocated per picture. Counted through
// the global allocator, which this test binary replaces.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "base/four_char_code.h"
#include "components/video/quartz_video_rotator.h"
#include "components/video/quartz_video_scaler.h"

namespace {

// Allocations of at least this many bytes are counted; 0 counts none.
std::atomic<size_t> g_counted_size{0};
std::atomic<int> g_count{0};

}  // namespace

void* operator new(size_t size) {
  const size_t counted = g_counted_size.load();
  if (counted && size >= counted)
    ++g_count;
  if (void* p = std::malloc(size ? size : 1))
    return p;
  throw std::bad_alloc();
}

// Not inlined: the compiler would pair the free() with the caller's new
// expression and call them mismatched.
__attribute__((noinline)) void operator delete(void* p) noexcept {
  std::free(p);
}

__attribute__((noinline)) void operator delete(void* p, size_t) noexcept {
  std::free(p);
}

namespace component {
namespace {

VideoFrameData Picture(uint32 width, uint32 height, uint32 format, int flags) {
  VideoFrameData frame;
  frame.width = width;
  frame.height = height;
  frame.format = format;
  frame.flags = flags;
  frame.data.assign(size_t{width} * height * 4, 0);
  return frame;
}

// Large allocations made by one conversion into a fresh `out`.
template <typename Converter>
int Allocations(Converter& converter,
                const VideoFrameData& in,
                uint32 out_width,
                uint32 out_height,
                size_t counted_size) {
  VideoFrameData out;
  out.width = out_width;
  out.height = out_height;
  g_count = 0;
  g_counted_size = counted_size;
  EXPECT_TRUE(converter.Convert(in, out));
  g_counted_size = 0;
  return g_count;
}

TEST(ConverterAllocationTest, RotatorRebuildsOnlyForANewGeometry) {
  const uint32 xrgb = base::FourCharCode("XRGB");
  const uint32 prgb = base::FourCharCode("PRGB");
  const size_t picture = 64 * 48 * 4;
  QuartzVideoRotator rotator;
  struct Step {
    const char* name;
    VideoFrameData in;
    int allocations;  // 1: the output only; 2: also a new buffer
  } steps[] = {
      {"first", Picture(64, 48, xrgb, 1), 2},
      {"same again", Picture(64, 48, xrgb, 1), 1},
      {"other bits of the flags", Picture(64, 48, xrgb, 0x31), 1},
      {"new angle", Picture(64, 48, xrgb, 2), 2},
      {"new format", Picture(64, 48, prgb, 2), 2},
      {"new size", Picture(48, 64, prgb, 2), 2},
      {"steady", Picture(48, 64, prgb, 2), 1},
  };
  for (const Step& step : steps) {
    EXPECT_EQ(step.allocations, Allocations(rotator, step.in, 0, 0, picture))
        << step.name;
  }
}

TEST(ConverterAllocationTest, ScalerRebuildsOnlyForANewTargetSize) {
  const uint32 xrgb = base::FourCharCode("XRGB");
  const size_t target = 32 * 24 * 4;
  QuartzVideoScaler scaler(QuartzVideoScaler::kFit);
  struct Step {
    const char* name;
    uint32 in_width, in_height, out_width, out_height;
    int allocations;
  } steps[] = {
      {"first", 64, 48, 32, 24, 2},
      {"same again", 64, 48, 32, 24, 1},
      {"new source size", 48, 64, 32, 24, 1},
      {"new target size", 48, 64, 24, 32, 2},
      {"steady", 48, 64, 24, 32, 1},
  };
  for (const Step& step : steps) {
    EXPECT_EQ(
        step.allocations,
        Allocations(scaler, Picture(step.in_width, step.in_height, xrgb, 0),
                    step.out_width, step.out_height, target))
        << step.name;
  }
}

}  // namespace
}  // namespace component
