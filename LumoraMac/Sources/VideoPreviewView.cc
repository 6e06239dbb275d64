/*
 * Draws the preview: a splash or the latest frame, with optional badges for size and recording
 * time on top. The setters store state and ask the surface to repaint; the surface then calls back
 * into drawRect through the paint function set in the constructor. Drawing only reads that state.
 */
#include "LumoraMac/Sources/VideoPreviewView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "LumoraMac/Sources/SplashPainter.h"
#include "base/logging.h"
#include "platform/appkit/preview_surface.h"
#include "platform/cg/image.h"

namespace {

// The badges hang from the view's top corners; in a view of 420 x 320
// points that is where the window's layout puts them.
constexpr float kBadgeHeight = 21;
constexpr float kBadgeCapWidth = 8;
constexpr float kSizeBadgeX = 10;
constexpr float kSizeBadgeWidth = 70;
constexpr float kRecordBadgeWidth = 75;
constexpr float kDotInset = 6;
constexpr float kDotSide = 9;
constexpr float kRecordTextInset = 20;
constexpr float kTextSize = 11;
constexpr appkit::Color kBlack{0, 0, 0, 1};
constexpr appkit::Color kWhite{1, 1, 1, 1};

void DrawBadge(appkit::Painter* painter, const cg::Rect& rect) {
  // The middle piece fills what the two caps leave: 70 wide gives 54. Below 16 it is held at 0 so
  // that it never turns negative.
  const float middle = std::max(0.f, rect.width - 2 * kBadgeCapWidth);
  painter->DrawNamedImage("InfoBackLeft.png",
                          {rect.x, rect.y, kBadgeCapWidth, rect.height});
  painter->DrawNamedImage("InfoBackCenter.png", {rect.x + kBadgeCapWidth,
                                                 rect.y, middle, rect.height});
  painter->DrawNamedImage(
      "InfoBackRight.png",
      {rect.x + kBadgeCapWidth + middle, rect.y, kBadgeCapWidth, rect.height});
}

}  // namespace

VideoPreviewView::VideoPreviewView(appkit::PreviewSurface* surface)
    : surface_(surface) {
  // The function holds a bare pointer to this view, so the destructor has to take it back. The
  // surface must therefore outlive the view.
  surface_->SetPaintFunction([this](appkit::Painter* painter, cg::Size bounds) {
    drawRect(painter, bounds);
  });
}

VideoPreviewView::~VideoPreviewView() {
  surface_->SetPaintFunction(nullptr);
}

void VideoPreviewView::setFrameImage(std::unique_ptr<cg::Image> image) {
  // Takes ownership and frees the previous frame; null leaves no frame. It repaints without
  // comparing, unlike the other setters.
  frameImage_ = std::move(image);
  setNeedsDisplay();
}

void VideoPreviewView::setShowSplashImage(bool show) {
  if (show == showSplashImage_)
    return;
  showSplashImage_ = show;
  setNeedsDisplay();
}

void VideoPreviewView::setResolutionHidden(bool hidden) {
  if (hidden == resolutionHidden_)
    return;
  resolutionHidden_ = hidden;
  setNeedsDisplay();
}

void VideoPreviewView::setRecordTimerHidden(bool hidden) {
  if (hidden == recordTimerHidden_)
    return;
  recordTimerHidden_ = hidden;
  setNeedsDisplay();
}

void VideoPreviewView::setResolution(cg::Size size) {
  char text[32];
  std::snprintf(text, sizeof(text), "%dx%d", static_cast<int>(size.width),
                static_cast<int>(size.height));
  // Compares the finished text, so sizes that differ only in their fractions cause no repaint.
  if (resolution_ == text)
    return;
  resolution_ = text;
  setNeedsDisplay();
}

void VideoPreviewView::setRecordTime(double seconds) {
  // Fractions are dropped: 3725.9 becomes 3725 and shows as 01:02:05. Calls within the same second
  // therefore end at the comparison below.
  const int t = static_cast<int>(seconds);
  char text[32];
  std::snprintf(text, sizeof(text), "%02d:%02d:%02d", t / 3600, (t % 3600) / 60,
                t % 60);
  if (recordTime_ == text)
    return;
  recordTime_ = text;
  setNeedsDisplay();
}

// Scales by the smaller ratio so that the whole picture shows undistorted. A 640 x 480 picture in
// 420 x 320 takes 0.65625, giving 420 x 315 at x 0 and y 3, rounded from 2.5. A picture without
// area returns an empty rectangle before the division.
cg::Rect VideoPreviewView::FitRect(cg::Size picture, cg::Size bounds) {
  if (picture.width <= 0 || picture.height <= 0)
    return {};
  const float scale =
      std::min(bounds.width / picture.width, bounds.height / picture.height);
  const float width = picture.width * scale;
  const float height = picture.height * scale;
  return {std::round((bounds.width - width) / 2),
          std::round((bounds.height - height) / 2), std::round(width),
          std::round(height)};
}

void VideoPreviewView::drawRect(appkit::Painter* painter,
                                cg::Size bounds) const {
  // Black goes down first and stays visible as bars where the fitted picture does not reach.
  painter->FillRect({0, 0, bounds.width, bounds.height}, kBlack);
  drawImage(painter, bounds);

  // Heights count upwards from the foot, so a view 320 high puts the badges at 299.
  const float badge_y = bounds.height - kBadgeHeight;
  if (!resolutionHidden_) {
    DrawBadge(painter, {kSizeBadgeX, badge_y, kSizeBadgeWidth, kBadgeHeight});
    const float width = painter->TextWidth(resolution_, kTextSize);
    // Centres the text inside the badge: a width of 40 starts at (70 - 40) / 2 + 10 = 25.
    painter->DrawText(resolution_,
                      {std::round((kSizeBadgeWidth - width) / 2 + kSizeBadgeX),
                       badge_y, width, kBadgeHeight},
                      kTextSize, kWhite);
  }
  if (!recordTimerHidden_) {
    // Measured from the right edge, so the badge follows it on resizing: 345 in a view 420 wide.
    const float x = bounds.width - kRecordBadgeWidth;
    DrawBadge(painter, {x, badge_y, kRecordBadgeWidth, kBadgeHeight});
    painter->DrawNamedImage(
        "RecordIndicator.png",
        {x + kDotInset, badge_y + kDotInset, kDotSide, kDotSide});
    const float width = painter->TextWidth(recordTime_, kTextSize);
    painter->DrawText(recordTime_,
                      {x + kRecordTextInset, badge_y, width, kBadgeHeight},
                      kTextSize, kWhite);
  }
}

void VideoPreviewView::drawImage(appkit::Painter* painter,
                                 cg::Size bounds) const {
  // The splash wins even when a frame is held; that frame is kept and shows again once the splash
  // is turned off.
  if (showSplashImage_) {
    PaintSplash(painter, bounds);
  } else if (frameImage_) {
    const cg::Size picture{static_cast<float>(frameImage_->width()),
                           static_cast<float>(frameImage_->height())};
    painter->DrawImage(*frameImage_, FitRect(picture, bounds));
  } else {
    LOG(INFO) << "No image to draw";
  }
}

void VideoPreviewView::setNeedsDisplay() {
  surface_->SetNeedsDisplay();
}
