// A steady stream of pictures into kept pictures must allocate nothing large:
// the drawing buffers and the pictures' data are reused. Counted through the
// global allocator, which this test binary replaces.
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

// Large allocations made by one conversion into `out`, which the caller
// keeps, as the video path keeps its pictures.
template <typename Converter>
int Allocations(Converter& converter,
                const VideoFrameData& in,
                VideoFrameData& out,
                size_t counted_size) {
  g_count = 0;
  g_counted_size = counted_size;
  EXPECT_TRUE(converter.Convert(in, out));
  g_counted_size = 0;
  return g_count;
}

TEST(ConverterAllocationTest, RotatorAllocatesOnlyForANewGeometry) {
  const uint32 xrgb = base::FourCharCode("XRGB");
  const uint32 prgb = base::FourCharCode("PRGB");
  const size_t picture = 64 * 48 * 4;
  QuartzVideoRotator rotator;
  VideoFrameData out;
  struct Step {
    const char* name;
    VideoFrameData in;
    int allocations;
  } steps[] = {
      // The rotator and `out` take turns with two buffers.
      {"first", Picture(64, 48, xrgb, 1), 1},
      {"second", Picture(64, 48, xrgb, 1), 1},
      {"steady", Picture(64, 48, xrgb, 1), 0},
      {"other bits of the flags", Picture(64, 48, xrgb, 0x31), 0},
      {"new angle, same size", Picture(64, 48, xrgb, 2), 0},
      {"new format", Picture(64, 48, prgb, 2), 0},
      {"larger", Picture(96, 64, prgb, 2), 1},
      {"larger again", Picture(96, 64, prgb, 2), 1},
      {"steady at the new size", Picture(96, 64, prgb, 2), 0},
  };
  for (const Step& step : steps) {
    EXPECT_EQ(step.allocations, Allocations(rotator, step.in, out, picture))
        << step.name;
  }
}

TEST(ConverterAllocationTest, ScalerAllocatesOnlyForANewTargetSize) {
  const uint32 xrgb = base::FourCharCode("XRGB");
  const size_t target = 32 * 24 * 4;
  QuartzVideoScaler scaler(QuartzVideoScaler::kFit);
  VideoFrameData out;
  struct Step {
    const char* name;
    uint32 in_width, in_height, out_width, out_height;
    int allocations;
  } steps[] = {
      // The buffer and the picture handed out; smoothed drawing needs only a
      // row of scratch.
      {"first", 64, 48, 32, 24, 2},
      {"steady", 64, 48, 32, 24, 0},
      {"new source size", 32, 24, 32, 24, 0},
      {"new target size", 96, 96, 64, 64, 2},
      {"steady", 96, 96, 64, 64, 0},
  };
  for (const Step& step : steps) {
    out.width = step.out_width;
    out.height = step.out_height;
    EXPECT_EQ(
        step.allocations,
        Allocations(scaler, Picture(step.in_width, step.in_height, xrgb, 0),
                    out, target))
        << step.name;
  }
}

}  // namespace
}  // namespace component
