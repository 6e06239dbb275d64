// The cameras as the phone's code sees them: each camera of the current
// backend is one CaptureDevice, found by its unique id, with its position,
// presets and torch. Main thread only.
#ifndef PLATFORM_AVCAPTURE_CAPTURE_DEVICE_H_
#define PLATFORM_AVCAPTURE_CAPTURE_DEVICE_H_

#include <memory>
#include <string>
#include <vector>

#include "platform/avcapture/camera_backend.h"
#include "platform/avcapture/error.h"

namespace avcapture {

enum class TorchMode { kOff = 0, kOn = 1 };

class CaptureDevice {
 public:
  // The cameras of the current backend, in its order. They live until the
  // backend is replaced.
  static std::vector<CaptureDevice*> Devices();
  // Null when no camera has that id.
  static CaptureDevice* DeviceWithUniqueID(const std::string& unique_id);

  explicit CaptureDevice(CameraDescription description);
  CaptureDevice(const CaptureDevice&) = delete;
  CaptureDevice& operator=(const CaptureDevice&) = delete;

  const std::string& unique_id() const { return description_.unique_id; }
  const std::string& localized_name() const {
    return description_.localized_name;
  }
  const std::string& model_id() const { return description_.model_id; }
  DevicePosition position() const { return description_.position; }
  bool has_torch() const { return description_.has_torch; }
  bool SupportsSessionPreset(const std::string& preset) const;

  // The torch and other settings change only between these two; a second
  // lock before the unlock fails.
  bool LockForConfiguration(Error* error);
  void UnlockForConfiguration();

  TorchMode torch_mode() const { return torch_mode_; }
  // Needs the configuration lock and a torch; otherwise nothing changes.
  void set_torch_mode(TorchMode mode);

 private:
  const CameraDescription description_;
  bool locked_ = false;
  TorchMode torch_mode_ = TorchMode::kOff;
};

// Replaces the cameras (the default is a SyntheticCameraBackend with its
// default options). Main thread, while no session runs; devices found
// before are gone.
void SetCameraBackend(std::unique_ptr<CameraBackend> backend);
CameraBackend* GetCameraBackend();

}  // namespace avcapture

#endif  // PLATFORM_AVCAPTURE_CAPTURE_DEVICE_H_
