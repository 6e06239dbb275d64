#include "components/video/host/video_driver.h"

#include "base/color_utils.h"
#include "base/logging.h"
#include "components/video/frame_file.h"

namespace component {

namespace {

// The plug-in asks for 320x240 or 352x288. Anything else, a negative height
// included, is written at the plug-in's own size, so no foreign header can
// make the host write a size it did not expect or outside the file.
void ChooseOutputSize(int* width, int* height) {
  if (*width == 352 && *height == 288)
    return;
  *width = kPluginFrameWidth;
  *height = kPluginFrameHeight;
}

}  // namespace

VideoDriver::VideoDriver()
    : scaler_(std::make_unique<QuartzVideoScaler>(QuartzVideoScaler::kFit)) {
  if (!shared_memory_.Create(kVDigShmemName, false, true, kHostFrameFileSize) ||
      !shared_memory_.Map(kHostFrameFileSize)) {
    LOG(ERROR) << "Couldn't create memory mapped object!";
    shared_memory_.Close();
  }
}

VideoDriver::~VideoDriver() = default;

void VideoDriver::videoComponentHasFrame(VideoComponent* /*sender*/,
                                         const VideoFrameData& frame) {
  char* file = static_cast<char*>(shared_memory_.memory());
  if (!file)
    return;
  int width, height;
  ReadSize(&width, &height);
  ChooseOutputSize(&width, &height);

  // Mirrored while it is scaled, so the whole picture is never copied.
  scaler_->set_mirror(mirror_);
  scaled_.width = width;
  scaled_.height = height;
  if (!scaler_->Convert(frame, scaled_))
    return;
  // The scaler's rows have no gaps, as the conversion needs.
  color_utils::ARGBtoYUV422(scaled_.data.data(), file + kFramePictureOffset,
                            width, height);
}

void VideoDriver::ReadSize(int* width, int* height) {
  const void* file = shared_memory_.memory();
  if (!file) {
    *width = 0;
    *height = 0;
    return;
  }
  *width = static_cast<int>(ReadFrameWord(file, kFrameWidthOffset));
  *height = static_cast<int>(ReadFrameWord(file, kFrameHeightOffset));
}

}  // namespace component
