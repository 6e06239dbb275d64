// JPEG pictures for the video tests and benchmarks.
#ifndef COMPONENTS_VIDEO_TEST_TEST_JPEG_H_
#define COMPONENTS_VIDEO_TEST_TEST_JPEG_H_

#include <functional>
#include <vector>

#include "base/quartz_utils.h"

namespace component {
namespace test {

// Each pixel coloured by a function of its position (0xRRGGBB).
inline std::vector<char> TestJpeg(
    int width,
    int height,
    const std::function<uint32(int x, int y)>& colour,
    float quality = 0.9f) {
  std::vector<char> rgb;
  rgb.reserve(size_t(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const uint32 c = colour(x, y);
      rgb.insert(rgb.end(), {char(c >> 16), char(c >> 8), char(c)});
    }
  }
  auto image = quartz_utils::ImageCreateFromBytesRGB(
      {float(width), float(height)}, 0, rgb.data(), int(rgb.size()));
  return *quartz_utils::JPEGRepresentation(image.get(), quality);
}

}  // namespace test
}  // namespace component

#endif  // COMPONENTS_VIDEO_TEST_TEST_JPEG_H_
