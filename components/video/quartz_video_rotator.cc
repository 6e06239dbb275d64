#include "components/video/quartz_video_rotator.h"

#include "base/four_char_code.h"
#include "components/video/frame_image.h"
#include "components/video/video_frame_utils.h"

namespace component {

QuartzVideoRotator::QuartzVideoRotator() = default;

QuartzVideoRotator::~QuartzVideoRotator() = default;

bool QuartzVideoRotator::Convert(const VideoFrameData& in,
                                 VideoFrameData& out) {
  const float angle = RotateAngleForFlags(in.flags);
  if (!context_ || in.width != input_width_ || in.height != input_height_ ||
      in.format != input_format_ || angle != angle_) {
    ReleaseContext();
    if (!BuildContext(in, angle))
      return false;
  }
  std::unique_ptr<cg::Image> image = CreateImageOverFrame(in);
  if (!image)
    return false;
  // Each of the four turns covers the whole bitmap, so it needs no clearing.
  context_->DrawImage({0, 0, static_cast<float>(input_width_),
                       static_cast<float>(input_height_)},
                      *image);
  out.data.assign(buffer_.begin(), buffer_.end());
  out.width = output_width_;
  out.height = output_height_;
  out.stride = static_cast<int32>(output_width_ * 4);
  out.format = base::FourCharCode("PRGB");
  out.flags = in.flags & ~kRotateFlagsMask;
  out.key_frame = in.key_frame;
  out.timestamp = in.timestamp;
  return true;
}

void QuartzVideoRotator::ReleaseContext() {
  context_.reset();
  buffer_ = std::vector<char>();
  input_width_ = input_height_ = input_format_ = 0;
  angle_ = 0;
  output_width_ = output_height_ = 0;
}

bool QuartzVideoRotator::BuildContext(const VideoFrameData& in, float angle) {
  const FrameTurn turn = TurnForAngle(angle, in.width, in.height);
  // An unset or absurd size must fail here, before anything is allocated.
  if (turn.width == 0 || turn.height == 0 || turn.width > cg::kMaxImageSide ||
      turn.height > cg::kMaxImageSide) {
    return false;
  }
  buffer_.assign(turn.width * turn.height * 4, 0);
  context_ = cg::BitmapContext::Create(buffer_.data(), turn.width, turn.height,
                                       turn.width * 4,
                                       cg::kImageAlphaPremultipliedFirst);
  if (!context_) {
    ReleaseContext();
    return false;
  }
  context_->ConcatCTM(turn.transform);
  input_width_ = in.width;
  input_height_ = in.height;
  input_format_ = in.format;
  angle_ = angle;
  output_width_ = static_cast<uint32>(turn.width);
  output_height_ = static_cast<uint32>(turn.height);
  return true;
}

}  // namespace component
