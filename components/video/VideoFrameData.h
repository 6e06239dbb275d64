// One picture, raw pixels or a JPEG stream, as it travels from the phone's
// camera over the wire to the host's picture consumers. Copies are deep.
#ifndef COMPONENTS_VIDEO_VIDEOFRAMEDATA_H_
#define COMPONENTS_VIDEO_VIDEOFRAMEDATA_H_

#include <vector>

#include "base/basictypes.h"

namespace component {

struct VideoFrameData {
  // Pixels; all ones when unset.
  uint32 width = 0xFFFFFFFF;
  uint32 height = 0xFFFFFFFF;
  // Every picture of the system is a key frame.
  bool key_frame = false;
  // Four-character pixel format code ('jpeg' on the wire); all ones when
  // unset.
  uint32 format = 0xFFFFFFFF;
  std::vector<char> data;
  // The low four bits ask the receiver to turn the picture.
  int32 flags = 0;
  // Bytes per row of raw pixels; 0 when unknown or encoded.
  int32 stride = 0;
  // Capture time in microseconds of the phone's monotonic clock.
  int64 timestamp = 0;
};

}  // namespace component

#endif  // COMPONENTS_VIDEO_VIDEOFRAMEDATA_H_
