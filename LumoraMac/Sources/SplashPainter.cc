/*
 * Paints the whole view in layers, each covering the last: black, the splash image stretched to
 * the full size, then one localized line of white text.
 */
#include "LumoraMac/Sources/SplashPainter.h"

#include <cmath>
#include <string>

#include "platform/appkit/preview_surface.h"
#include "platform/localized/localized.h"

namespace {

// The splash image's own height; the text keeps its place in it.
constexpr float kSplashHeight = 480;
constexpr float kTextSize = 18;
constexpr float kTextY = 35;
constexpr float kTextHeight = 25;

}  // namespace

void PaintSplash(appkit::Painter* painter, cg::Size size) {
  const cg::Rect all{0, 0, size.width, size.height};
  painter->FillRect(all, {0, 0, 0, 1});
  painter->DrawNamedImage("splash.png", all);
  const std::string text = localized::Text("Phone not connected");
  // Only the height sets the scale: a view 960 high gives 2, so the text has size 36 and sits at
  // 70.
  const float scale = size.height / kSplashHeight;
  const float width = painter->TextWidth(text, kTextSize * scale);
  painter->DrawText(text,
                    {std::round((size.width - width) / 2), kTextY * scale,
                     width, kTextHeight * scale},
                    kTextSize * scale, {1, 1, 1, 1});
}
