// The picture the preview shows while no phone sends pictures: the
// program's splash image scaled into the view with "Phone not connected"
// centred near its foot.
#ifndef LUMORAMAC_SOURCES_SPLASHPAINTER_H_
#define LUMORAMAC_SOURCES_SPLASHPAINTER_H_

#include "platform/cg/geometry.h"

namespace appkit {
class Painter;
}

void PaintSplash(appkit::Painter* painter, cg::Size size);

#endif  // LUMORAMAC_SOURCES_SPLASHPAINTER_H_
