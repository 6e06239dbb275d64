/*
 * Holds the arithmetic for turning a picture and three utilities built on one pattern: wrap the
 * input as an image, draw a changed copy, and move that copy into `out`. A null image at any stage
 * ends the call before `out` is touched. RotateFlipFrame takes its turn from the `flags` argument,
 * not from the picture's own flags.
 */
#include "components/video/video_frame_utils.h"

#include <cmath>
#include <memory>
#include <utility>

#include "base/quartz_utils.h"
#include "components/video/frame_image.h"

namespace component {

namespace {

size_t RoundedExtent(float value) {
  return static_cast<size_t>(std::lround(std::fabs(value)));
}

// The shared end of the utilities: `result` becomes `out`.
bool FinishFrame(std::unique_ptr<cg::Image> result, VideoFrameData& out) {
  if (!result)
    return false;
  MoveImageToFrame(std::move(result), out);
  return true;
}

}  // namespace

float RotateAngleForFlags(int flags) {
  // The lowest set bit wins: 6 gives a half turn, and 8 or 16 alone gives none.
  if (flags & 1)
    return 1.5707964f;
  if (flags & 2)
    return 3.1415927f;
  if (flags & 4)
    return 4.712389f;
  return 0;
}

FrameTurn TurnForAngle(float angle, uint32 width, uint32 height) {
  const cg::AffineTransform rotation = cg::MakeRotation(angle);
  // Following the corner opposite the origin is enough for quarter turns, as the other corners
  // stay on the axes. A quarter turn takes (640, 480) to (-480, 640), so the picture moves right
  // by 480 and the bitmap is 480x640. Other angles would need all the corners.
  const cg::Point corner = cg::ApplyToPoint(
      {static_cast<float>(width), static_cast<float>(height)}, rotation);
  // Move the turned picture back into the positive quadrant.
  const cg::AffineTransform translation = cg::MakeTranslation(
      corner.x < 0 ? -corner.x : 0, corner.y < 0 ? -corner.y : 0);
  FrameTurn turn;
  // The rotation must apply first, since the shift is measured on the turned picture.
  turn.transform = cg::Concat(rotation, translation);
  // Single-precision sines leave the corner a hair off whole numbers.
  turn.width = RoundedExtent(corner.x);
  turn.height = RoundedExtent(corner.y);
  return turn;
}

bool RotateFrame(float degrees, const VideoFrameData& in, VideoFrameData& out) {
  std::unique_ptr<cg::Image> image = CreateImageOverFrame(in);
  return image &&
         FinishFrame(quartz_utils::RotateImage(image.get(), degrees), out);
}

bool RotateFlipFrame(const VideoFrameData& in, VideoFrameData& out, int flags) {
  std::unique_ptr<cg::Image> image = CreateImageOverFrame(in);
  if (!image)
    return false;
  const FrameTurn turn =
      TurnForAngle(RotateAngleForFlags(flags), in.width, in.height);
  // Pictures are at most cg::kMaxImageSide a side, so the turn fits an int.
  std::unique_ptr<cg::BitmapContext> context =
      quartz_utils::CreateBitmapContextXRGB(static_cast<int>(turn.width),
                                            static_cast<int>(turn.height));
  if (!context)
    return false;
  context->ConcatCTM(turn.transform);
  context->DrawImage(
      {0, 0, static_cast<float>(in.width), static_cast<float>(in.height)},
      *image);
  return FinishFrame(context->CreateImage(), out);
}

bool FlipFrameX(const VideoFrameData& in, VideoFrameData& out) {
  std::unique_ptr<cg::Image> image = CreateImageOverFrame(in);
  return image && FinishFrame(quartz_utils::MirrorImage(image.get()), out);
}

}  // namespace component
