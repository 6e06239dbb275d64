// The main window's picture: the phone's last picture fitted into the view,
// or the splash while no phone sends pictures, with two badges in the top
// corners: the picture size at the left and, while recording, a red dot and
// the recording time at the right. It paints through the window's preview
// surface and asks it for a paint only when something it shows changed.
// Main run loop only.
#ifndef LUMORAMAC_SOURCES_VIDEOPREVIEWVIEW_H_
#define LUMORAMAC_SOURCES_VIDEOPREVIEWVIEW_H_

#include <memory>
#include <string>

#include "platform/cg/geometry.h"

namespace appkit {
class Painter;
class PreviewSurface;
}  // namespace appkit

namespace cg {
class Image;
}

class VideoPreviewView {
 public:
  // Paints `surface`, which must outlive the view; starts with the splash
  // and both badges hidden.
  explicit VideoPreviewView(appkit::PreviewSurface* surface);
  VideoPreviewView(const VideoPreviewView&) = delete;
  VideoPreviewView& operator=(const VideoPreviewView&) = delete;
  ~VideoPreviewView();

  // A null image (a picture the drawing layer cannot read) leaves the
  // picture area black.
  void setFrameImage(std::unique_ptr<cg::Image> image);
  void setShowSplashImage(bool show);
  void setResolutionHidden(bool hidden);
  void setRecordTimerHidden(bool hidden);
  // "%dx%d" of the size, each side truncated.
  void setResolution(cg::Size size);
  // "%02d:%02d:%02d" of the whole seconds.
  void setRecordTime(double seconds);

  bool showSplashImage() const { return showSplashImage_; }
  bool resolutionHidden() const { return resolutionHidden_; }
  bool recordTimerHidden() const { return recordTimerHidden_; }
  const std::string& resolution() const { return resolution_; }
  const std::string& recordTime() const { return recordTime_; }

  // Where a picture of `picture` goes in a view of `bounds`: scaled to fit
  // whole, centred, in whole points.
  static cg::Rect FitRect(cg::Size picture, cg::Size bounds);

  // Everything the view shows, into `bounds`.
  void drawRect(appkit::Painter* painter, cg::Size bounds) const;

 private:
  void drawImage(appkit::Painter* painter, cg::Size bounds) const;
  void setNeedsDisplay();

  appkit::PreviewSurface* const surface_;
  std::unique_ptr<cg::Image> frameImage_;
  bool resolutionHidden_ = true;
  bool recordTimerHidden_ = true;
  bool showSplashImage_ = true;
  std::string resolution_;
  std::string recordTime_ = "00:00:00";
};

#endif  // LUMORAMAC_SOURCES_VIDEOPREVIEWVIEW_H_
