// Turns raw pictures by the quarter, half or three-quarter turn that their
// flags ask for, so that every observer of the video component receives an
// upright picture. Output: 'PRGB', stride width x 4, the turned size, the
// flags with their four turn bits cleared. The picture is drawn into a
// buffer of the rotator's that is then swapped with `out`'s, so a caller
// that keeps `out` draws every picture of one size into the same two
// buffers. Host main thread.
#ifndef COMPONENTS_VIDEO_QUARTZ_VIDEO_ROTATOR_H_
#define COMPONENTS_VIDEO_QUARTZ_VIDEO_ROTATOR_H_

#include <vector>

#include "components/video/video_converter.h"

namespace component {

class QuartzVideoRotator : public VideoConverter {
 public:
  QuartzVideoRotator();
  ~QuartzVideoRotator() override;

  bool Convert(const VideoFrameData& in, VideoFrameData& out) override;

 private:
  std::vector<char> buffer_;
};

}  // namespace component

#endif  // COMPONENTS_VIDEO_QUARTZ_VIDEO_ROTATOR_H_
