// A capture session: one camera input, video data outputs and preview
// layers. While it runs, the camera's frames go to every output and layer.
// Main thread only; it reports its start, stop and runtime errors, and its
// input port's format changes, through the default notification center on
// a later pass of the main run loop.
#ifndef PLATFORM_AVCAPTURE_CAPTURE_SESSION_H_
#define PLATFORM_AVCAPTURE_CAPTURE_SESSION_H_

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/avcapture/camera_backend.h"
#include "platform/avcapture/device_input.h"
#include "platform/avcapture/preview_layer.h"
#include "platform/avcapture/video_data_output.h"

namespace avcapture {

class CaptureSession {
 public:
  CaptureSession();
  // Stops the camera without notifications and detaches its layers.
  ~CaptureSession();
  CaptureSession(const CaptureSession&) = delete;
  CaptureSession& operator=(const CaptureSession&) = delete;

  const std::string& session_preset() const { return preset_; }
  void set_session_preset(const std::string& preset);

  // Changes between the two take effect together at the commit; outside
  // them each change takes effect at once.
  void BeginConfiguration();
  void CommitConfiguration();

  // False, adding nothing, for a null input or a second one.
  bool AddInput(std::shared_ptr<DeviceInput> input);
  void RemoveInput(const DeviceInput* input);
  const std::vector<std::shared_ptr<DeviceInput>>& inputs() const {
    return inputs_;
  }
  // False, adding nothing, for a null output or one already added.
  bool AddOutput(std::shared_ptr<VideoDataOutput> output);
  void RemoveOutput(const VideoDataOutput* output);

  // Opens the camera and posts did-start-running, or posts a runtime error
  // when the camera cannot deliver the preset. Nothing when running.
  void StartRunning();
  // Closes the camera and posts did-stop-running. Nothing when stopped.
  void StopRunning();
  bool is_running() const { return running_; }

 private:
  friend class PreviewLayer;

  void AttachLayer(PreviewLayer* layer);
  void DetachLayer(PreviewLayer* layer);

  // Opens, reopens or closes the camera to match the inputs and preset;
  // false when it could not be opened.
  bool ApplyConfiguration();
  void Changed();
  // The camera's thread.
  void OnFrame(std::shared_ptr<const PixelBuffer> pixels);
  void OnStreamError(const Error& error);

  // Any thread.
  void PostNotification(const char* name,
                        const void* object,
                        std::string error) const;

  std::string preset_;
  int configuring_ = 0;
  bool changed_while_configuring_ = false;
  bool running_ = false;
  std::vector<std::shared_ptr<DeviceInput>> inputs_;

  std::unique_ptr<CameraStream> stream_;
  std::string stream_camera_;
  std::string stream_preset_;

  // Posted notifications check it, so none arrives from a destroyed
  // session.
  const std::shared_ptr<int> alive_ = std::make_shared<int>();

  // Read by the camera's thread.
  std::mutex sinks_mutex_;
  std::vector<std::shared_ptr<VideoDataOutput>> outputs_;
  std::vector<PreviewLayer*> layers_;
};

}  // namespace avcapture

#endif  // PLATFORM_AVCAPTURE_CAPTURE_SESSION_H_
