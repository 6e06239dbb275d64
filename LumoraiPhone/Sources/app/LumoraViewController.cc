#include "LumoraiPhone/Sources/app/LumoraViewController.h"

#include <string>

#include "base/stringprintf.h"

namespace phone {
namespace {

constexpr cg::Rect kResolutionFrame = {10, 10, 90, 24};

}  // namespace

Indicator::Indicator(const cg::Rect& frame) : uikit::Label(frame) {
  setColors("white", "rgba(0, 0, 0, 150)");
  setCentered(true);
}

void ResolutionIndicator::setResolution(const cg::Size& size) {
  setText(base::StringPrintf("%dx%d", static_cast<int>(size.width),
                             static_cast<int>(size.height)));
}

LumoraViewController::LumoraViewController() {
  setTitle("Camera");
}

LumoraViewController::~LumoraViewController() = default;

std::unique_ptr<uikit::View> LumoraViewController::loadView() {
  auto view = ViewController::loadView();
  previewPlaceholder_ =
      view->addSubview(std::make_unique<uikit::PreviewView>(view->frame()));
  resolutionIndicator_ =
      view->addSubview(std::make_unique<ResolutionIndicator>(kResolutionFrame));
  return view;
}

void LumoraViewController::viewDidLoad() {
  resolutionIndicator_->setHidden(true);
}

void LumoraViewController::videoComponentDidStart(VideoComponent* component) {
  view();
  previewPlaceholder_->setLayer(component->previewLayer());
  resolutionIndicator_->setResolution(component->videoDimensions());
  resolutionIndicator_->setHidden(false);
}

void LumoraViewController::videoComponentWillStop(VideoComponent*) {
  if (isViewLoaded())
    previewPlaceholder_->setLayer(nullptr);
}

void LumoraViewController::videoComponentDidStop(VideoComponent*) {
  if (isViewLoaded())
    resolutionIndicator_->setHidden(true);
}

}  // namespace phone
