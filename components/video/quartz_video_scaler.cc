/*
 * Each conversion blacks out a kept bitmap, draws the source into the rectangle that the mode
 * gives, and copies the pixels out. The bitmap, its context and the recorded target size belong
 * together: they are rebuilt when `out` asks for another size and dropped when that fails. `out`
 * is written only after the drawing is done.
 */
#include "components/video/quartz_video_scaler.h"

#include <cmath>

#include "base/four_char_code.h"
#include "components/video/frame_image.h"

namespace component {

QuartzVideoScaler::QuartzVideoScaler() : QuartzVideoScaler(kStretch) {}

QuartzVideoScaler::QuartzVideoScaler(int mode) : mode_(mode) {}

QuartzVideoScaler::~QuartzVideoScaler() = default;

bool QuartzVideoScaler::Convert(const VideoFrameData& in, VideoFrameData& out) {
  if (!context_ || out.width != target_width_ || out.height != target_height_) {
    ReleaseContext();
    if (!BuildContext(out.width, out.height))
      return false;
  }
  std::unique_ptr<cg::Image> image = CreateImageOverFrame(in);
  if (!image)
    return false;
  const float width = static_cast<float>(target_width_);
  const float height = static_cast<float>(target_height_);
  context_->SetRGBFillColor(0, 0, 0, 1);
  // The kept bitmap still holds the previous picture, which would otherwise show in the bands.
  context_->FillRect({0, 0, width, height});
  const cg::Rect rect =
      GetDrawingRect(in.width, in.height, target_width_, target_height_);
  // A turn about the rectangle's upright centre line, its own inverse.
  const cg::AffineTransform mirror = {-1, 0, 0, 1, 2 * rect.x + rect.width, 0};
  if (mirror_)
    context_->ConcatCTM(mirror);
  context_->DrawImage(rect, *image);
  // The context outlives the call, so the mirror is undone here; left in place, it would cancel
  // the next call's mirror.
  if (mirror_)
    context_->ConcatCTM(mirror);
  out.format = base::FourCharCode("PRGB");
  out.stride = static_cast<int32>(target_width_ * 4);
  // A copy, not a swap: the context goes on drawing into `buffer_`.
  out.data.assign(buffer_.begin(), buffer_.end());
  return true;
}

cg::Rect QuartzVideoScaler::GetDrawingRect(uint32 source_width,
                                           uint32 source_height,
                                           uint32 target_width,
                                           uint32 target_height) const {
  const float sw = static_cast<float>(source_width);
  const float sh = static_cast<float>(source_height);
  const float tw = static_cast<float>(target_width);
  const float th = static_cast<float>(target_height);
  float scale;
  switch (mode_) {
    case kStretch:
      return {0, 0, tw, th};
    case kFill:
      // 640x480 into 352x288 gives the ratios 0.55 and 0.6. Filling takes 0.6, so 384x288 with 16
      // cut off each side; fitting takes 0.55, so 352x264 with bands of 12.
      scale = th / sh > tw / sw ? th / sh : tw / sw;
      break;
    case kFit:
      scale = tw / sw > th / sh ? th / sh : tw / sw;
      break;
    default:
      return {};
  }
  const float width = sw * scale;
  const float height = sh * scale;
  return {std::round(-0.5f * (width - tw)), std::round(-0.5f * (height - th)),
          std::round(width), std::round(height)};
}

void QuartzVideoScaler::ReleaseContext() {
  // The context goes first because it points into the buffer.
  context_.reset();
  buffer_ = std::vector<char>();
  target_width_ = target_height_ = 0;
}

bool QuartzVideoScaler::BuildContext(uint32 width, uint32 height) {
  if (width == 0 || height == 0 || width > cg::kMaxImageSide ||
      height > cg::kMaxImageSide) {
    return false;
  }
  buffer_.assign(size_t{width} * height * 4, 0);
  context_ = cg::BitmapContext::Create(buffer_.data(), width, height,
                                       size_t{width} * 4,
                                       cg::kImageAlphaPremultipliedFirst);
  if (!context_) {
    ReleaseContext();
    return false;
  }
  target_width_ = width;
  target_height_ = height;
  return true;
}

}  // namespace component
