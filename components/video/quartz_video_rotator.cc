/*
 * Works out the turned size from the flags, draws the wrapped input through a context onto
 * `buffer_`, and swaps those pixels into `out`. The checks all come before the swap, so a failed
 * call leaves `out` as it was. What `out` held before becomes the drawing buffer of the next call.
 */
#include "components/video/quartz_video_rotator.h"

#include <memory>

#include "base/four_char_code.h"
#include "components/video/frame_image.h"
#include "components/video/video_frame_utils.h"
#include "platform/cg/bitmap_context.h"

namespace component {

QuartzVideoRotator::QuartzVideoRotator() = default;

QuartzVideoRotator::~QuartzVideoRotator() = default;

bool QuartzVideoRotator::Convert(const VideoFrameData& in,
                                 VideoFrameData& out) {
  const FrameTurn turn =
      TurnForAngle(RotateAngleForFlags(in.flags), in.width, in.height);
  // An unset or absurd size must fail here, before anything is allocated.
  if (turn.width == 0 || turn.height == 0 || turn.width > cg::kMaxImageSide ||
      turn.height > cg::kMaxImageSide) {
    return false;
  }
  std::unique_ptr<cg::Image> image = CreateImageOverFrame(in);
  if (!image)
    return false;
  // Each of the four turns covers the whole bitmap, so the buffer needs no
  // clearing.
  buffer_.resize(turn.width * turn.height * 4);
  std::unique_ptr<cg::BitmapContext> context = cg::BitmapContext::Create(
      buffer_.data(), turn.width, turn.height, turn.width * 4,
      cg::kImageAlphaPremultipliedFirst);
  if (!context)
    return false;
  context->ConcatCTM(turn.transform);
  context->DrawImage(
      {0, 0, static_cast<float>(in.width), static_cast<float>(in.height)},
      *image);
  // The swap exchanges storage without moving pixels, so the context's pointer stays valid until
  // it is destroyed on return.
  out.data.swap(buffer_);
  out.width = static_cast<uint32>(turn.width);
  out.height = static_cast<uint32>(turn.height);
  out.stride = static_cast<int32>(turn.width * 4);
  out.format = base::FourCharCode("PRGB");
  // With the turn bits cleared, a later reader of the flags does not turn the upright picture
  // again.
  out.flags = in.flags & ~kRotateFlagsMask;
  out.key_frame = in.key_frame;
  out.timestamp = in.timestamp;
  return true;
}

}  // namespace component
