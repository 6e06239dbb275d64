#include "platform/appkit/qt/qt_drawing.h"

#include <QColor>

#include <vector>

#include "gtest/gtest.h"
#include "platform/cg/image.h"

namespace appkit {
namespace {

TEST(QtDrawingTest, PicturesKeepTheirColoursInEveryByteOrder) {
  // One pixel of red 200, green 100, blue 50, opaque, in each layout.
  const struct {
    uint32_t bitmap_info;
    size_t bits;
    std::vector<char> bytes;
  } cases[] = {
      {cg::kImageAlphaNone, 24, {char(200), 100, 50}},
      {cg::kImageAlphaNoneSkipLast, 32, {char(200), 100, 50, 0}},
      {cg::kImageAlphaPremultipliedFirst | cg::kBitmapByteOrder32Little,
       32,
       {50, 100, char(200), char(255)}},
      {cg::kImageAlphaFirst | cg::kBitmapByteOrder32Big,
       32,
       {char(255), char(200), 100, 50}},
  };
  for (const auto& c : cases) {
    cg::BitmapLayout layout{1, 1, c.bits, c.bits / 8, c.bitmap_info};
    auto image =
        cg::Image::CreateCopy(layout, c.bytes.data(), c.bytes.size(), false);
    ASSERT_TRUE(image) << c.bitmap_info;
    EXPECT_EQ(ToQImage(*image).pixelColor(0, 0), QColor(200, 100, 50))
        << c.bitmap_info;
  }
}

TEST(QtDrawingTest, EveryNamedImageIsDrawn) {
  for (const char* name :
       {"connected.png", "disconnected.png", "splash.png",
        "RecordIndicator.png", "InfoBackLeft.png", "InfoBackCenter.png",
        "InfoBackRight.png", "missing.png"}) {
    EXPECT_FALSE(NamedImage(name).isNull()) << name;
  }
}

}  // namespace
}  // namespace appkit
