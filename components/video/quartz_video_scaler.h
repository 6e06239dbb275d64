// Draws a picture of any size into a picture of the size the caller asks
// for, stretched, filling (centred, overhang cut off) or fitting (centred,
// opaque black bands), mirrored left to right when asked. The video driver
// scales every picture for the plug-in with one scaler in the fit mode.
// Output: 'PRGB', every pixel
// opaque, stride width x 4. One drawing context and buffer are kept while
// the target size stays the same. Host main thread.
#ifndef COMPONENTS_VIDEO_QUARTZ_VIDEO_SCALER_H_
#define COMPONENTS_VIDEO_QUARTZ_VIDEO_SCALER_H_

#include <memory>
#include <vector>

#include "components/video/video_converter.h"
#include "platform/cg/bitmap_context.h"
#include "platform/cg/geometry.h"

namespace component {

class QuartzVideoScaler : public VideoConverter {
 public:
  // Placement modes; any other value draws nothing (an all-black target).
  enum : int { kStretch = 0, kFill = 1, kFit = 2 };

  QuartzVideoScaler();
  explicit QuartzVideoScaler(int mode);
  ~QuartzVideoScaler() override;

  // The target size is `out`'s width and height as the caller set them;
  // `out`'s key-frame flag, flags and time stamp are left alone. False, with
  // `out` untouched, for undrawable input or a target of 0 or above 8192 on
  // a side.
  bool Convert(const VideoFrameData& in, VideoFrameData& out) override;

  // Where the source lands in the target (y from the bottom), rounded to
  // whole pixels.
  cg::Rect GetDrawingRect(uint32 source_width,
                          uint32 source_height,
                          uint32 target_width,
                          uint32 target_height) const;

  // When set, the source is drawn mirrored inside its drawing rectangle, as
  // a mirrored copy of it would be drawn, without making that copy.
  void set_mirror(bool mirror) { mirror_ = mirror; }

 private:
  void ReleaseContext();
  bool BuildContext(uint32 width, uint32 height);

  uint32 target_width_ = 0;
  uint32 target_height_ = 0;
  // Draws into `buffer_`.
  std::unique_ptr<cg::BitmapContext> context_;
  std::vector<char> buffer_;
  const int mode_;
  bool mirror_ = false;
};

}  // namespace component

#endif  // COMPONENTS_VIDEO_QUARTZ_VIDEO_SCALER_H_
