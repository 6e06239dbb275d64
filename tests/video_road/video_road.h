// The video road over 127.0.0.1, for the end-to-end test and the road's
// benchmark: the host's end (its transport, allowing the phone once, video
// component and frame feed) and the phone's end (its transport and video
// component on a synthetic camera at a chosen camera, preset and frame
// rate), in one process or in two. The frame file goes into the runtime
// folder of the process (the caller points it somewhere private).
// Everything runs on the calling thread's run loop, except the camera and
// the phone's capture queue.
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

// Runs the calling thread's loop until `done` answers true; false after
// `seconds`.
bool RunUntil(const std::function<bool()>& done, double seconds = 10);

class HostEnd : public component::AuthComponent::Observer {
 public:
  HostEnd();
  ~HostEnd();
  HostEnd(const HostEnd&) = delete;
  HostEnd& operator=(const HostEnd&) = delete;

  // Listens on 127.0.0.1 at a port of the system's choice; 0 on failure.
  int Listen();
  bool connected() const { return host_.IsConnected(); }

  // Called after the frame feed has written each picture.
  void AddObserver(component::VideoComponent::Observer* observer) {
    host_video_.AddObserver(observer);
  }
  void RemoveObserver(component::VideoComponent::Observer* observer) {
    host_video_.RemoveObserver(observer);
  }

  // component::AuthComponent::Observer:
  void authComponentDidReceiveAuthData(
      component::AuthComponent* sender,
      const component::AuthData& data) override;

 private:
  transport::Transport host_;
  component::AuthComponent auth_;
  component::VideoComponent host_video_;
  component::VideoDriver driver_;
};

class PhoneEnd {
 public:
  struct Options {
    std::string camera;
    std::string preset;
    double frames_per_second = 30;
  };

  // Installs the synthetic cameras and stores their description and the
  // choice in the phone's settings; the settings store must have been
  // chosen.
  explicit PhoneEnd(const Options& options);
  ~PhoneEnd();
  PhoneEnd(const PhoneEnd&) = delete;
  PhoneEnd& operator=(const PhoneEnd&) = delete;

  void Connect(int port);
  // Whether the camera streams.
  bool streaming();

  phone::VideoComponent& video() { return phone_video_; }

 private:
  phone::AuthorizationTransport phone_;
  phone::VideoComponent phone_video_;
};

// Both ends in one process.
class VideoRoad {
 public:
  using Options = PhoneEnd::Options;

  explicit VideoRoad(const Options& options) : phone_(options) {}

  // Connects the phone and runs until its camera streams; false when that
  // did not happen within ten seconds.
  bool Start();
  bool RunUntil(const std::function<bool()>& done, double seconds = 10) {
    return video_road::RunUntil(done, seconds);
  }

  void AddHostObserver(component::VideoComponent::Observer* observer) {
    host_.AddObserver(observer);
  }
  void RemoveHostObserver(component::VideoComponent::Observer* observer) {
    host_.RemoveObserver(observer);
  }

  phone::VideoComponent& phone_video() { return phone_.video(); }

 private:
  // Declared after the host, so the phone disconnects first.
  HostEnd host_;
  PhoneEnd phone_;
};

}  // namespace video_road

#endif  // TESTS_VIDEO_ROAD_VIDEO_ROAD_H_
