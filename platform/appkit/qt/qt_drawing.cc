/*
 * Draws the backend's pictures with QPainter and puts cg images, rectangles and text onto a Qt
 * surface. NamedImage picks a drawing helper by name and builds the picture afresh at each call.
 * QtPainter turns each rectangle over with Flip before it draws there. A cg image takes one of two
 * ways: if DirectFormat finds a format in which Qt can read the bytes, they are used in place,
 * otherwise ToQImage converts them row by row.
 */
#include "platform/appkit/qt/qt_drawing.h"

#include <QFont>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <optional>

#include "platform/cg/image.h"
#include "platform/cg/pixel_layout.h"

namespace appkit {

namespace {

QColor ToQColor(const Color& color) {
  return QColor::fromRgbF(color.red, color.green, color.blue, color.alpha);
}

// The 1.5 wide outline is centred on the circle's edge and so reaches 0.75 beyond it; the margin
// of 3 keeps it inside the image.
QImage Dot(QColor color) {
  QImage image(22, 22, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(color.darker(160), 1.5));
  painter.setBrush(color);
  painter.drawEllipse(QRectF(3, 3, 16, 16));
  return image;
}

QImage Splash() {
  QImage image(640, 480, QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  QLinearGradient sky(0, 0, 0, 480);
  sky.setColorAt(0, QColor(34, 40, 52));
  sky.setColorAt(1, QColor(10, 12, 18));
  painter.fillRect(image.rect(), sky);
  // A phone with a lens, the program's emblem.
  painter.setPen(QPen(QColor(200, 206, 220), 6));
  painter.setBrush(QColor(52, 60, 76));
  painter.drawRoundedRect(QRectF(260, 110, 120, 220), 18, 18);
  painter.setBrush(QColor(20, 24, 32));
  painter.drawEllipse(QPointF(320, 190), 30, 30);
  painter.setBrush(QColor(90, 150, 230));
  painter.setPen(Qt::NoPen);
  painter.drawEllipse(QPointF(320, 190), 14, 14);
  return image;
}

// One piece of the overlay badge; the ends are rounded.
QImage BadgePiece(int round_side) {
  QImage image(8, 21, QImage::Format_ARGB32_Premultiplied);
  // A new QImage starts with undefined pixels, and the area outside the rounded corners is not
  // painted below.
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0, 0, 0, 150));
  // Below zero the shape spans x 0 to 16 and the 8 wide image shows its left half; above zero it
  // spans -8 to 8 and the right half shows.
  if (round_side == 0) {
    painter.drawRect(image.rect());
  } else {
    // Drawn twice as wide so that only one side shows rounded.
    QRectF rect(round_side < 0 ? 0 : -8, 0, 16, 21);
    painter.drawRoundedRect(rect, 8, 8);
  }
  return image;
}

// The QImage format that reads `image`'s bytes as they are, if Qt has one.
// Layouts that skip their alpha byte are left out: Qt expects 0xFF there,
// and pictures may carry anything.
std::optional<QImage::Format> DirectFormat(const cg::Image& image) {
  const uint32_t alpha = image.alpha_info();
  const uint32_t order = image.byte_order();
  if (image.bits_per_pixel() == 24)
    return QImage::Format_RGB888;
  // Qt's ARGB32 formats are 32-bit words, so on a little-endian machine blue comes first in
  // memory, as it does here. The RGBA8888 formats below are defined byte by byte, red first.
  if (order == cg::kBitmapByteOrder32Little) {
    switch (alpha) {
      case cg::kImageAlphaPremultipliedFirst:
        return QImage::Format_ARGB32_Premultiplied;
      case cg::kImageAlphaFirst:
        return QImage::Format_ARGB32;
    }
  } else if (order == cg::kBitmapByteOrderDefault ||
             order == cg::kBitmapByteOrder32Big) {
    switch (alpha) {
      case cg::kImageAlphaPremultipliedLast:
        return QImage::Format_RGBA8888_Premultiplied;
      case cg::kImageAlphaLast:
        return QImage::Format_RGBA8888;
    }
  }
  // Reached by alpha first in big-endian order, for example; DrawImage then converts the picture.
  return std::nullopt;
}

// Sizes are in points of the surface, which are its pixels: the badges'
// texts must fit their badges whatever the screen's resolution.
QFont FontOfSize(QFont font, float size) {
  // Qt refuses a pixel size of zero or less, so 0.3, which rounds to 0, becomes 1. A size of 11.5
  // becomes 12.
  font.setPixelSize(std::max(1, static_cast<int>(std::lround(size))));
  return font;
}

QImage Placeholder() {
  QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x)
      image.setPixel(x, y, ((x / 4 + y / 4) % 2) ? 0xFFFF00FF : 0xFF202020);
  }
  return image;
}

}  // namespace

QImage NamedImage(const std::string& name) {
  if (name == "connected.png")
    return Dot(QColor(60, 190, 90));
  if (name == "disconnected.png")
    return Dot(QColor(150, 150, 150));
  if (name == "RecordIndicator.png")
    return Dot(QColor(220, 40, 40));
  if (name == "splash.png")
    return Splash();
  if (name == "InfoBackLeft.png")
    return BadgePiece(-1);
  if (name == "InfoBackCenter.png")
    return BadgePiece(0);
  if (name == "InfoBackRight.png")
    return BadgePiece(1);
  return Placeholder();
}

QImage ToQImage(const cg::Image& image) {
  std::optional<cg::PixelLayout> layout =
      cg::PixelLayoutFor(image.bits_per_pixel(), image.bitmap_info());
  // The caller gets a paintable picture even when the bit depth and bitmap info match no known
  // layout.
  if (!layout)
    return NamedImage("");
  QImage out(static_cast<int>(image.width()), static_cast<int>(image.height()),
             QImage::Format_RGBA8888);
  // Rows are converted one at a time because the source's row length can differ from that of
  // `out`, through padding or 3-byte pixels.
  for (int y = 0; y < out.height(); ++y) {
    cg::RowToStraightRGBA(*layout, image.bytes() + y * image.bytes_per_row(),
                          image.width(), out.scanLine(y));
  }
  return out;
}

QtPainter::QtPainter(QPainter* painter, float height)
    : painter_(painter), height_(height) {
  painter_->setRenderHint(QPainter::SmoothPixmapTransform);
  painter_->setRenderHint(QPainter::Antialiasing);
}

// Moves the origin from bottom left to top left. With a height of 480, a rectangle at y 10 and 20
// high gets the top edge 480 - 10 - 20 = 450.
QRectF QtPainter::Flip(const cg::Rect& rect) const {
  return QRectF(rect.x, height_ - rect.y - rect.height, rect.width,
                rect.height);
}

void QtPainter::FillRect(const cg::Rect& rect, const Color& color) {
  painter_->fillRect(Flip(rect), ToQColor(color));
}

void QtPainter::DrawImage(const cg::Image& image, const cg::Rect& rect) {
  // Pictures are drawn many times a second: read them in place where Qt
  // can.
  if (std::optional<QImage::Format> format = DirectFormat(image)) {
    // The view borrows the picture's bytes and frees nothing, so it must not outlive `image`.
    const QImage view(image.bytes(), static_cast<int>(image.width()),
                      static_cast<int>(image.height()),
                      static_cast<qsizetype>(image.bytes_per_row()), *format);
    painter_->drawImage(Flip(rect), view);
    return;
  }
  painter_->drawImage(Flip(rect), ToQImage(image));
}

void QtPainter::DrawNamedImage(const std::string& name, const cg::Rect& rect) {
  painter_->drawImage(Flip(rect), NamedImage(name));
}

void QtPainter::DrawText(const std::string& text,
                         const cg::Rect& rect,
                         float size,
                         const Color& color) {
  painter_->setFont(FontOfSize(painter_->font(), size));
  painter_->setPen(ToQColor(color));
  painter_->drawText(Flip(rect), Qt::AlignLeft | Qt::AlignVCenter,
                     QString::fromStdString(text));
}

float QtPainter::TextWidth(const std::string& text, float size) {
  // Measures with the same font and rounding as DrawText, so that a width found here fits the text
  // drawn there.
  return static_cast<float>(
      QFontMetricsF(FontOfSize(painter_->font(), size))
          .horizontalAdvance(QString::fromStdString(text)));
}

}  // namespace appkit
