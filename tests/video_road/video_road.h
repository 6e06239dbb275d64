// The whole video road in one process over 127.0.0.1, for the end-to-end
// test and the road's benchmark: the host's transport (allowing the phone
// once), video component and frame feed, and the phone's transport and
// video component on a synthetic camera at a chosen camera, preset and
// frame rate. The frame file goes into the runtime folder of the process
// (the caller points it somewhere private). Everything runs on the calling
// thread's run loop, except the camera and the phone's capture queue.
#ifndef TESTS_VIDEO_ROAD_VIDEO_ROAD_H_
#define TESTS_VIDEO_ROAD_VIDEO_ROAD_H_

#include <functional>
#include <memory>
#include <string>

#include "LumoraiPhone/Sources/transport/AuthorizationTransport.h"
#include "LumoraiPhone/Sources/video/video_component.h"
#include "components/auth/auth_component.h"
#include "components/video/host/video_component.h"
#include "components/video/host/video_driver.h"
#include "transport/transport.h"

namespace video_road {

class VideoRoad : public component::AuthComponent::Observer {
 public:
  struct Options {
    std::string camera;
    std::string preset;
    double frames_per_second = 30;
  };

  // Installs the synthetic cameras and stores their description and the
  // choice in the phone's settings; the settings store must have been
  // chosen.
  explicit VideoRoad(const Options& options);
  ~VideoRoad();
  VideoRoad(const VideoRoad&) = delete;
  VideoRoad& operator=(const VideoRoad&) = delete;

  // Connects the phone and runs until its camera streams; false when that
  // did not happen within ten seconds.
  bool Start();
  // Runs the loop until `done` answers true; false after `seconds`.
  bool RunUntil(const std::function<bool()>& done, double seconds = 10);

  // Called after the frame feed has written each picture.
  void AddHostObserver(component::VideoComponent::Observer* observer) {
    host_video_.AddObserver(observer);
  }
  void RemoveHostObserver(component::VideoComponent::Observer* observer) {
    host_video_.RemoveObserver(observer);
  }

  phone::VideoComponent& phone_video() { return phone_video_; }

  // component::AuthComponent::Observer:
  void authComponentDidReceiveAuthData(
      component::AuthComponent* sender,
      const component::AuthData& data) override;

 private:
  transport::Transport host_;
  component::AuthComponent auth_;
  component::VideoComponent host_video_;
  component::VideoDriver driver_;
  phone::AuthorizationTransport phone_;
  phone::VideoComponent phone_video_;
};

}  // namespace video_road

#endif  // TESTS_VIDEO_ROAD_VIDEO_ROAD_H_
