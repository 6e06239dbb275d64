/*
 * Builds the two ends of a video connection over loopback and runs them until pictures flow.
 * HostEnd listens, accepts the phone and hands its video to the frame feed; PhoneEnd installs
 * synthetic cameras, writes the camera choice into the settings and connects. VideoRoad::Start()
 * ties them together through the port that Listen() returns.
 */
#include "tests/video_road/video_road.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include "LumoraiPhone/Sources/Settings.h"
#include "LumoraiPhone/Sources/video/camera_descriptions.h"
#include "lumora_build_config.h"
#include "platform/avcapture/capture_device.h"
#include "platform/avcapture/synthetic_camera.h"
#include "platform/cf/run_loop.h"
#include "platform/cf/test_util.h"
#include "tests/peer/host_harness.h"
#include "transport/transport_constants.h"

namespace video_road {

bool RunUntil(const std::function<bool()>& done, double seconds) {
  return cf::RunUntil(cf::RunLoop::Current(), done, seconds);
}

HostEnd::HostEnd()
    : auth_(&host_, transport::kAuthComponentID),
      host_video_(&host_, transport::kVideoComponentID) {
  transport::test::ConfigureAsHost(&host_);
  auth_.AddObserver(this);
  host_video_.AddObserver(&driver_);
}

// The pending passes run before the members go, because an Accept() posted by the callback below
// holds a bare pointer to auth_.
HostEnd::~HostEnd() {
  host_.Disconnect();
  host_.StopListen();
  cf::RunPendingPasses(cf::RunLoop::Current());
  host_video_.RemoveObserver(&driver_);
  auth_.RemoveObserver(this);
}

// 0 can stand for failure because no listening socket ends up on port 0.
int HostEnd::Listen() {
  return host_.StartListen(0) ? host_.GetLocalPort() : 0;
}

void HostEnd::authComponentDidReceiveAuthData(
    component::AuthComponent* sender,
    const component::AuthData& /*data*/) {
  // As a user allowing the phone once; the answer comes on a later pass.
  cf::RunLoop::Current()->Post([sender] { sender->Accept(); });
}

PhoneEnd::PhoneEnd(const Options& options)
    : phone_(LUMORA_APP_ID),
      phone_video_(&phone_, transport::kVideoComponentID) {
  avcapture::SyntheticCameraOptions camera;
  camera.frames_per_second = options.frames_per_second;
  // The backend goes in first, so that the descriptions stored next are those of the synthetic
  // cameras.
  avcapture::SetCameraBackend(
      std::make_unique<avcapture::SyntheticCameraBackend>(camera));
  phone::Settings::setArray(
      phone::DescribeCameras(
          {avcapture::kSessionPresetLow, avcapture::kSessionPresetMedium,
           avcapture::kSessionPresetHigh, avcapture::kSessionPreset640x480,
           avcapture::kSessionPreset1280x720}),
      phone::kSettingVideoHardwareInfo);
  phone::Settings::setString(options.camera, phone::kSettingCameraUID);
  phone::Settings::setString(options.preset, phone::kSettingCameraPreset);
}

PhoneEnd::~PhoneEnd() {
  phone_.disconnect();
  // The phone's recorder reports its stop on a later pass.
  cf::RunPendingPasses(cf::RunLoop::Current());
  // Puts back a backend with default options, so this end's frame rate does not carry over to
  // later users in the process.
  avcapture::SetCameraBackend(
      std::make_unique<avcapture::SyntheticCameraBackend>(
          avcapture::SyntheticCameraOptions()));
}

void PhoneEnd::Connect(int port) {
  phone_.connectToAddress(htonl(INADDR_LOOPBACK), port);
}

// A preview layer alone is not enough; the picture's size has to be known too.
bool PhoneEnd::streaming() {
  return phone_video_.previewLayer() != nullptr &&
         phone_video_.videoDimensions().width > 0;
}

bool VideoRoad::Start() {
  const int port = host_.Listen();
  if (!port)
    return false;
  phone_.Connect(port);
  return RunUntil([&] { return phone_.streaming(); });
}

}  // namespace video_road
