/*
 * Checks the preview view at three levels: its stored texts, its fitting arithmetic and what it
 * paints. A headless surface stands in for the window: it counts the paints the view asks for and,
 * on Paint, lets the view draw into whichever painter the test hands over. Most painting is
 * compared as text lines from a recording painter, which makes positions exact; the last test
 * paints through Qt into an image and reads single pixels. Coordinates given to a painter count y
 * from the bottom, while the image's rows count from the top.
 */
#include "LumoraMac/Sources/VideoPreviewView.h"

#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/appkit/headless/headless_toolkit.h"
#include "platform/appkit/qt/qt_drawing.h"
#include "platform/cg/image.h"

namespace {

using appkit::HeadlessPreviewSurface;

// What a paint drew, as one line per operation.
class RecordingPainter : public appkit::Painter {
 public:
  // In drawing order, one entry per call. Colours and font sizes are dropped, so expectations
  // cover only what is drawn and where.
  std::vector<std::string> calls;

  void FillRect(const cg::Rect& rect, const appkit::Color&) override {
    calls.push_back("fill " + Text(rect));
  }
  void DrawImage(const cg::Image&, const cg::Rect& rect) override {
    calls.push_back("picture " + Text(rect));
  }
  void DrawNamedImage(const std::string& name, const cg::Rect& rect) override {
    calls.push_back(name + " " + Text(rect));
  }
  void DrawText(const std::string& text,
                const cg::Rect& rect,
                float,
                const appkit::Color&) override {
    calls.push_back("text " + text + " " + Text(rect));
  }
  // A fixed 5 points per character makes the badge layout independent of installed fonts:
  // "480x360" is 35 wide and "00:01:05" is 40.
  float TextWidth(const std::string& text, float) override {
    return 5.f * text.size();
  }

  // Matches a whole line and ignores order, so a test that cares about order or extra drawing has
  // to compare `calls` itself.
  bool Drew(const std::string& call) const {
    for (const std::string& c : calls) {
      if (c == call)
        return true;
    }
    return false;
  }

 private:
  // Adding 0 turns -0 into 0.
  static std::string Text(const cg::Rect& r) {
    char text[96];
    // %g prints whole coordinates without a decimal part, so the expected lines can be written as
    // plain integers such as "53,0,533,400".
    std::snprintf(text, sizeof(text), "%g,%g,%g,%g", r.x + 0.f, r.y + 0.f,
                  r.width, r.height);
    return text;
  }
};

// A grey picture of `width` x `height` pixels.
std::unique_ptr<cg::Image> GreyPicture(int width, int height) {
  // Four bytes per pixel with no padding between rows. The last byte of each pixel is skipped
  // rather than read as alpha, so filling every byte with 128 still gives an opaque grey.
  const cg::BitmapLayout layout{size_t(width), size_t(height), 32,
                                size_t(width) * 4, cg::kImageAlphaNoneSkipLast};
  std::vector<char> pixels(layout.bytes_per_row * height, char(128));
  return cg::Image::CreateWithPixels(layout, std::move(pixels), false);
}

// Both formats truncate: 59.99 seconds must not round up to a minute, and 3725.9 is 1 x 3600 + 2 x
// 60 + 5, with the fraction dropped.
TEST(VideoPreviewViewTest, Texts) {
  HeadlessPreviewSurface surface;
  VideoPreviewView view(&surface);
  const struct {
    double seconds;
    const char* text;
  } times[] = {
      {0, "00:00:00"},
      {59.99, "00:00:59"},
      {3725.9, "01:02:05"},
      {36000, "10:00:00"},
  };
  for (const auto& c : times) {
    view.setRecordTime(c.seconds);
    EXPECT_EQ(view.recordTime(), c.text) << c.seconds;
  }
  const struct {
    cg::Size size;
    const char* text;
  } sizes[] = {
      {{352, 288}, "352x288"},
      {{480.7f, 360.2f}, "480x360"},
  };
  for (const auto& c : sizes) {
    view.setResolution(c.size);
    EXPECT_EQ(view.resolution(), c.text);
  }
}

// The smaller of the two side ratios sets the scale. For 480x360 in 640x400 that is 400/360, which
// gives a width of 533.3, cut to 533, and a left edge of 53. The first case shows that small
// pictures are enlarged too.
TEST(VideoPreviewViewTest, PicturesAreFittedWholeAndCentred) {
  const struct {
    cg::Size picture, bounds;
    float x, y, width, height;
  } cases[] = {
      {{480, 360}, {640, 480}, 0, 0, 640, 480},
      {{480, 360}, {640, 400}, 53, 0, 533, 400},
      {{640, 480}, {640, 240}, 160, 0, 320, 240},
      {{1280, 720}, {640, 480}, 0, 60, 640, 360},
  };
  for (const auto& c : cases) {
    const cg::Rect r = VideoPreviewView::FitRect(c.picture, c.bounds);
    EXPECT_EQ(r.x, c.x);
    EXPECT_EQ(r.y, c.y);
    EXPECT_EQ(r.width, c.width);
    EXPECT_EQ(r.height, c.height);
  }
}

// The steps share one view and run in order, so each count depends on the state left by the steps
// before it; moving or removing one changes what the next should expect.
TEST(VideoPreviewViewTest, RedrawsOnlyForChanges) {
  HeadlessPreviewSurface surface;
  VideoPreviewView view(&surface);
  const struct {
    const char* what;
    std::function<void()> set;
    int redraws;
  } steps[] = {
      {"splash unchanged", [&] { view.setShowSplashImage(true); }, 0},
      {"splash off", [&] { view.setShowSplashImage(false); }, 1},
      {"size badge shown", [&] { view.setResolutionHidden(false); }, 1},
      {"size badge unchanged", [&] { view.setResolutionHidden(false); }, 0},
      {"record badge shown", [&] { view.setRecordTimerHidden(false); }, 1},
      {"record badge unchanged", [&] { view.setRecordTimerHidden(false); }, 0},
      {"size",
       [&] {
         view.setResolution({352, 288});
       },
       1},
      {"same size",
       [&] {
         view.setResolution({352, 288});
       },
       0},
      {"time", [&] { view.setRecordTime(1); }, 1},
      {"same whole second", [&] { view.setRecordTime(1.8); }, 0},
      {"picture", [&] { view.setFrameImage(GreyPicture(4, 4)); }, 1},
      {"next picture", [&] { view.setFrameImage(GreyPicture(4, 4)); }, 1},
  };
  for (const auto& step : steps) {
    // Only the difference is checked, so requests made by the constructor or by earlier steps do
    // not matter.
    const int before = surface.needs_display();
    step.set();
    EXPECT_EQ(surface.needs_display() - before, step.redraws) << step.what;
  }
}

// Walks one view through its three looks: splash, black area without a picture, and picture with
// both badges. In a view 400 high, the 21 high badges sit at y 379, which is the top edge. The
// centre piece of the size badge is 54 wide: the text's 35, with 10 before it and 9 after.
TEST(VideoPreviewViewTest, PaintsSplashPictureAndBadges) {
  HeadlessPreviewSurface surface;
  surface.set_size({640, 400});
  VideoPreviewView view(&surface);

  RecordingPainter splash;
  surface.Paint(&splash);
  EXPECT_TRUE(splash.Drew("splash.png 0,0,640,400"));
  EXPECT_FALSE(splash.Drew("InfoBackLeft.png 10,379,8,21"));

  // A picture the drawing layer could not read leaves the area black.
  view.setShowSplashImage(false);
  RecordingPainter none;
  surface.Paint(&none);
  // Comparing the full list proves that the black fill is the only drawing: no splash, picture or
  // badge.
  EXPECT_EQ(none.calls, std::vector<std::string>{"fill 0,0,640,400"});

  view.setFrameImage(GreyPicture(480, 360));
  view.setResolution({480, 360});
  view.setResolutionHidden(false);
  view.setRecordTimerHidden(false);
  view.setRecordTime(65);
  RecordingPainter live;
  surface.Paint(&live);
  for (const char* call : {
           "fill 0,0,640,400",
           "picture 53,0,533,400",
           "InfoBackLeft.png 10,379,8,21",
           "InfoBackCenter.png 18,379,54,21",
           "InfoBackRight.png 72,379,8,21",
           "text 480x360 28,379,35,21",
           "InfoBackLeft.png 565,379,8,21",
           "RecordIndicator.png 571,385,9,9",
           "text 00:01:05 585,379,40,21",
       }) {
    EXPECT_TRUE(live.Drew(call)) << call;
  }
}

// Sum of the three channels, from 0 for black to 765 for white; the test picture's grey gives 384.
int Brightness(QColor c) {
  return c.red() + c.green() + c.blue();
}

TEST(VideoPreviewViewTest, QtPaintsBarsPictureAndBadges) {
  // QGuiApplication keeps a reference to argc and uses argv for its whole life, so these locals
  // are declared before it.
  int argc = 1;
  char name[] = "preview";
  char* argv[] = {name, nullptr};
  QGuiApplication application(argc, argv);

  HeadlessPreviewSurface surface;
  surface.set_size({640, 400});
  VideoPreviewView view(&surface);
  view.setShowSplashImage(false);
  view.setFrameImage(GreyPicture(480, 360));
  view.setResolution({480, 360});
  view.setResolutionHidden(false);

  const auto paint = [&] {
    QImage image(640, 400, QImage::Format_ARGB32_Premultiplied);
    // White appears in neither the bars nor the picture, so a spot the view failed to paint cannot
    // pass for a black bar.
    image.fill(Qt::white);
    QPainter painter(&image);
    // The adaptor gets the image height to turn bottom-based y into image rows: y 379 to 400
    // becomes rows 0 to 21.
    appkit::QtPainter adaptor(&painter, 400);
    surface.Paint(&adaptor);
    return image;
  };

  QImage image = paint();
  // Bars of 53 points on both sides; the picture between them.
  for (int x : {0, 52, 587, 639})
    EXPECT_EQ(image.pixelColor(x, 200), QColor(Qt::black)) << x;
  EXPECT_EQ(image.pixelColor(320, 200), QColor(128, 128, 128));
  // The size badge darkens the picture at the top left.
  EXPECT_LT(Brightness(image.pixelColor(70, 3)), 3 * 128);
  // Together with the check above: darker than the bare picture but not black, so the badge lets
  // the picture show through. Column 70 is right of the 53 point bar, so there is picture behind
  // it.
  EXPECT_GT(Brightness(image.pixelColor(70, 3)), 0);
  // The record badge is still hidden, so the spot where the dot is expected later shows plain
  // picture.
  EXPECT_EQ(image.pixelColor(575, 10), QColor(128, 128, 128));

  view.setRecordTimerHidden(false);
  view.setRecordTime(7);
  image = paint();
  const QColor dot = image.pixelColor(575, 10);
  EXPECT_GT(dot.red(), 150);
  EXPECT_LT(dot.green(), 100);
  // Counts near-white pixels in the top 21 rows from column 585 on. The grey picture reaches only
  // 384 and the bar 0, so a sum above 600 must come from the clock's text.
  int lit = 0;
  for (int y = 0; y < 21; ++y) {
    for (int x = 585; x < 640; ++x)
      lit += Brightness(image.pixelColor(x, y)) > 600;
  }
  EXPECT_GT(lit, 0) << "no clock drawn";
}

}  // namespace
