// Pictures for the Qt backend: the program's images by resource name, all
// drawn here (so none can be missing), pictures of the drawing layer as
// QImages, and the preview's Painter over a QPainter.
#ifndef PLATFORM_APPKIT_QT_QT_DRAWING_H_
#define PLATFORM_APPKIT_QT_QT_DRAWING_H_

#include <QImage>

#include <string>

#include "platform/appkit/preview_surface.h"

class QPainter;

namespace appkit {

// "connected.png", "disconnected.png", "splash.png", "RecordIndicator.png",
// "InfoBackLeft.png", "InfoBackCenter.png", "InfoBackRight.png"; any other
// name gives a placeholder.
QImage NamedImage(const std::string& name);

// A copy of `image`'s pixels with straight alpha.
QImage ToQImage(const cg::Image& image);

// Paints into a surface `height` points high, turning y-up rectangles into
// Qt's y-down ones.
class QtPainter : public Painter {
 public:
  QtPainter(QPainter* painter, float height);

  void FillRect(const cg::Rect& rect, const Color& color) override;
  void DrawImage(const cg::Image& image, const cg::Rect& rect) override;
  void DrawNamedImage(const std::string& name, const cg::Rect& rect) override;
  void DrawText(const std::string& text,
                const cg::Rect& rect,
                float size,
                const Color& color) override;
  float TextWidth(const std::string& text, float size) override;

 private:
  QRectF Flip(const cg::Rect& rect) const;

  QPainter* const painter_;
  const float height_;
};

}  // namespace appkit

#endif  // PLATFORM_APPKIT_QT_QT_DRAWING_H_
