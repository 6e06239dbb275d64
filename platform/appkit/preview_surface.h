// The main window's picture area. The backend owns the surface; the host's
// preview paints it through a Painter whenever the backend asks, after the
// host said the picture changed. Coordinates are y-up with the origin at
// the surface's bottom left, as in the drawing layer.
#ifndef PLATFORM_APPKIT_PREVIEW_SURFACE_H_
#define PLATFORM_APPKIT_PREVIEW_SURFACE_H_

#include <functional>
#include <string>

#include "platform/cg/geometry.h"

namespace cg {
class Image;
}

namespace appkit {

struct Color {
  float red = 0;
  float green = 0;
  float blue = 0;
  float alpha = 1;
};

// Drawing operations, valid only during a paint.
class Painter {
 public:
  virtual ~Painter() = default;
  virtual void FillRect(const cg::Rect& rect, const Color& color) = 0;
  // Scales `image` into `rect`.
  virtual void DrawImage(const cg::Image& image, const cg::Rect& rect) = 0;
  // One of the program's images by resource name ("splash.png"); an image
  // the program lacks is drawn as a placeholder, never skipped.
  virtual void DrawNamedImage(const std::string& name,
                              const cg::Rect& rect) = 0;
  // One line in the system font of `size` points, left-aligned in `rect`.
  virtual void DrawText(const std::string& text,
                        const cg::Rect& rect,
                        float size,
                        const Color& color) = 0;
  virtual float TextWidth(const std::string& text, float size) = 0;
};

class PreviewSurface {
 public:
  // `painter` and the size of the surface; `paint` draws everything.
  using PaintFunction = std::function<void(Painter* painter, cg::Size size)>;

  virtual ~PreviewSurface() = default;
  virtual void SetPaintFunction(PaintFunction paint) = 0;
  // Asks for a paint on a later pass.
  virtual void SetNeedsDisplay() = 0;
  virtual cg::Size Bounds() const = 0;
};

}  // namespace appkit

#endif  // PLATFORM_APPKIT_PREVIEW_SURFACE_H_
