// The records of the older video source messages: one camera's description
// with its resolutions, and a source selection. Copies are deep.
#ifndef COMPONENTS_VIDEO_VIDEO_SOURCE_CAPS_H_
#define COMPONENTS_VIDEO_VIDEO_SOURCE_CAPS_H_

#include <cstdint>
#include <string>
#include <vector>

namespace component {

struct VideoSourceResolution {
  uint32_t width = 0;
  uint32_t height = 0;
};

struct VideoSourceCaps {
  std::string name;
  // Written by the phone from its camera description: 1 front, 0 back.
  uint32_t position = 0;
  std::vector<VideoSourceResolution> resolutions;
};

struct VideoSourceSelect {
  uint32_t first = 0;
  uint32_t second = 0;
};

}  // namespace component

#endif  // COMPONENTS_VIDEO_VIDEO_SOURCE_CAPS_H_
