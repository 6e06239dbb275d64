/*
 * Checks that pixel layouts come out in the right colours, both converted by ToQImage and drawn by
 * QtPainter, and that each image name gives a picture.
 */
#include "platform/appkit/qt/qt_drawing.h"

#include <QColor>
#include <QGuiApplication>
#include <QPainter>

#include <vector>

#include "gtest/gtest.h"
#include "platform/cg/image.h"

namespace appkit {
namespace {

TEST(QtDrawingTest, PicturesKeepTheirColoursInEveryByteOrder) {
  int argc = 1;
  char name[] = "drawing";
  char* argv[] = {name, nullptr};
  QGuiApplication application(argc, argv);
  // One pixel of red 200, green 100, blue 50, opaque, in each layout.
  const struct {
    uint32_t bitmap_info;
    size_t bits;
    // The casts are needed where char is signed: 200 and 255 do not fit it, and braces forbid the
    // narrowing.
    std::vector<char> bytes;
  } cases[] = {
      {cg::kImageAlphaNone, 24, {char(200), 100, 50}},
      {cg::kImageAlphaNoneSkipLast, 32, {char(200), 100, 50, 0}},
      {cg::kImageAlphaNoneSkipLast, 32, {char(200), 100, 50, 7}},
      {cg::kImageAlphaPremultipliedFirst | cg::kBitmapByteOrder32Little,
       32,
       {50, 100, char(200), char(255)}},
      {cg::kImageAlphaFirst | cg::kBitmapByteOrder32Big,
       32,
       {char(255), char(200), 100, 50}},
      {cg::kImageAlphaNoneSkipFirst | cg::kBitmapByteOrder32Little,
       32,
       {50, 100, char(200), 0}},
      {cg::kImageAlphaLast, 32, {char(200), 100, 50, char(255)}},
  };
  for (const auto& c : cases) {
    // The row holds one pixel, so its length is 3 bytes for 24 bits and 4 for 32.
    cg::BitmapLayout layout{1, 1, c.bits, c.bits / 8, c.bitmap_info};
    auto image =
        cg::Image::CreateCopy(layout, c.bytes.data(), c.bytes.size(), false);
    ASSERT_TRUE(image) << c.bitmap_info;
    // The expected colour is opaque, so the layouts with 0 or 7 in their skipped byte must come
    // out with full alpha.
    EXPECT_EQ(ToQImage(*image).pixelColor(0, 0), QColor(200, 100, 50))
        << c.bitmap_info;
    // Drawn, in place where Qt reads the layout, else converted.
    QImage drawn(2, 2, QImage::Format_ARGB32_Premultiplied);
    // Black differs from the expected colour, so a draw that did nothing fails the test.
    drawn.fill(Qt::black);
    {
      // The inner scope ends the painter before the pixels are read.
      QPainter painter(&drawn);
      QtPainter(&painter, 2).DrawImage(*image, {0, 0, 2, 2});
    }
    EXPECT_EQ(drawn.pixelColor(1, 1), QColor(200, 100, 50)) << c.bitmap_info;
  }
}

TEST(QtDrawingTest, EveryNamedImageIsDrawn) {
  // The last name is not a known one and covers the placeholder.
  for (const char* name :
       {"connected.png", "disconnected.png", "splash.png",
        "RecordIndicator.png", "InfoBackLeft.png", "InfoBackCenter.png",
        "InfoBackRight.png", "missing.png"}) {
    EXPECT_FALSE(NamedImage(name).isNull()) << name;
  }
}

}  // namespace
}  // namespace appkit
