// Turns raw pictures by the quarter, half or three-quarter turn that their
// flags ask for, so that every observer of the video component receives an
// upright picture. Output: 'PRGB', stride width x 4, the turned size, the
// flags with their four turn bits cleared. One drawing context and buffer
// are kept while the input's size, format and turn stay the same. Host main
// thread.
#ifndef COMPONENTS_VIDEO_QUARTZ_VIDEO_ROTATOR_H_
#define COMPONENTS_VIDEO_QUARTZ_VIDEO_ROTATOR_H_

#include <memory>
#include <vector>

#include "components/video/video_converter.h"
#include "platform/cg/bitmap_context.h"

namespace component {

class QuartzVideoRotator : public VideoConverter {
 public:
  QuartzVideoRotator();
  ~QuartzVideoRotator() override;

  bool Convert(const VideoFrameData& in, VideoFrameData& out) override;

 private:
  void ReleaseContext();
  bool BuildContext(const VideoFrameData& in, float angle);

  uint32 input_width_ = 0;
  uint32 input_height_ = 0;
  uint32 input_format_ = 0;
  float angle_ = 0;
  // Draws into `buffer_`.
  std::unique_ptr<cg::BitmapContext> context_;
  std::vector<char> buffer_;
  uint32 output_width_ = 0;
  uint32 output_height_ = 0;
};

}  // namespace component

#endif  // COMPONENTS_VIDEO_QUARTZ_VIDEO_ROTATOR_H_
