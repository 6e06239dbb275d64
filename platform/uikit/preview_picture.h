// The newest camera picture of a preview layer as packed R, G, B bytes, for
// a window to draw. Main thread.
#ifndef PLATFORM_UIKIT_PREVIEW_PICTURE_H_
#define PLATFORM_UIKIT_PREVIEW_PICTURE_H_

#include <cstdint>
#include <vector>

namespace avcapture {
class PreviewLayer;
}  // namespace avcapture

namespace uikit {

struct RgbPicture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;  // width x 3 bytes per row
};

// False before the first frame or for a pixel format it cannot show.
bool PreviewPicture(const avcapture::PreviewLayer& layer, RgbPicture* picture);

}  // namespace uikit

#endif  // PLATFORM_UIKIT_PREVIEW_PICTURE_H_
