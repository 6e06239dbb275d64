// The camera screen, shown while the phone is connected: the live camera
// picture and the size the camera delivers. It follows the video
// component's start and stop as one of its observers; it is also the
// audio component's observer and the action component's delegate.
// Main thread only.
#ifndef LUMORAIPHONE_SOURCES_APP_LUMORAVIEWCONTROLLER_H_
#define LUMORAIPHONE_SOURCES_APP_LUMORAVIEWCONTROLLER_H_

#include <memory>

#include "LumoraiPhone/Sources/action/ActionComponent.h"
#include "LumoraiPhone/Sources/audio/lumora_audio_component.h"
#include "LumoraiPhone/Sources/video/video_component.h"
#include "platform/cg/geometry.h"
#include "platform/uikit/view.h"
#include "platform/uikit/view_controller.h"

namespace phone {

// A small caption over the picture: white on a dark translucent
// background.
class Indicator : public uikit::Label {
 public:
  explicit Indicator(const cg::Rect& frame);
};

class ResolutionIndicator : public Indicator {
 public:
  using Indicator::Indicator;
  // "%dx%d" of the size, each side truncated.
  void setResolution(const cg::Size& size);
};

class LumoraViewController : public uikit::ViewController,
                             public VideoComponentObserver,
                             public LumoraAudioComponentObserver,
                             public ActionComponentDelegate {
 public:
  LumoraViewController();
  ~LumoraViewController() override;

  uikit::PreviewView* previewPlaceholder() const { return previewPlaceholder_; }
  ResolutionIndicator* resolutionIndicator() const {
    return resolutionIndicator_;
  }

  // VideoComponentObserver.
  void videoComponentDidStart(VideoComponent* component) override;
  void videoComponentWillStop(VideoComponent* component) override;
  void videoComponentDidStop(VideoComponent* component) override;

 protected:
  std::unique_ptr<uikit::View> loadView() override;
  void viewDidLoad() override;

 private:
  uikit::PreviewView* previewPlaceholder_ = nullptr;
  ResolutionIndicator* resolutionIndicator_ = nullptr;
};

}  // namespace phone

#endif  // LUMORAIPHONE_SOURCES_APP_LUMORAVIEWCONTROLLER_H_
