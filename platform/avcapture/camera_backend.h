// What stands in for the phone's cameras. A backend lists its cameras and
// opens a stream of frames from one of them at a session preset; the
// capture session (capture_session.h) is its only caller, on the main
// thread. The backends: SyntheticCameraBackend (the default),
// ImageFileCameraBackend and V4L2CameraBackend.
#ifndef PLATFORM_AVCAPTURE_CAMERA_BACKEND_H_
#define PLATFORM_AVCAPTURE_CAMERA_BACKEND_H_

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/avcapture/error.h"
#include "platform/avcapture/pixel_buffer.h"

namespace avcapture {

// Session presets, stored by the phone as spelled here.
inline constexpr char kSessionPresetLow[] = "AVCaptureSessionPresetLow";
inline constexpr char kSessionPresetMedium[] = "AVCaptureSessionPresetMedium";
inline constexpr char kSessionPresetHigh[] = "AVCaptureSessionPresetHigh";
inline constexpr char kSessionPreset640x480[] = "AVCaptureSessionPreset640x480";
inline constexpr char kSessionPreset1280x720[] =
    "AVCaptureSessionPreset1280x720";

// The picture size a preset asks for; false for an unknown name.
bool PresetDimensions(const std::string& preset, Dimensions* dimensions);

enum class DevicePosition { kUnspecified = 0, kBack = 1, kFront = 2 };

struct CameraDescription {
  std::string unique_id;
  std::string localized_name;
  std::string model_id;
  DevicePosition position = DevicePosition::kUnspecified;
  bool has_torch = false;
  // The presets the camera supports.
  std::vector<std::string> presets;
};

// Runs on the stream's own thread (or the thread that steps a manual
// pacer), one frame at a time.
using FrameCallback = std::function<void(std::shared_ptr<const PixelBuffer>)>;
// Runs once, on the stream's thread, when the camera fails while running;
// no frame follows.
using StreamErrorCallback = std::function<void(const Error&)>;

class CameraStream {
 public:
  // Stops the camera: no callback runs once it returns.
  virtual ~CameraStream() = default;
  virtual FormatDescription format() const = 0;
};

class CameraBackend {
 public:
  virtual ~CameraBackend() = default;
  virtual std::vector<CameraDescription> Cameras() = 0;
  // Starts delivering frames; null with `error` filled when the camera
  // cannot deliver `preset`.
  virtual std::unique_ptr<CameraStream> Open(const std::string& unique_id,
                                             const std::string& preset,
                                             FrameCallback on_frame,
                                             StreamErrorCallback on_error,
                                             Error* error) = 0;
};

}  // namespace avcapture

#endif  // PLATFORM_AVCAPTURE_CAMERA_BACKEND_H_
