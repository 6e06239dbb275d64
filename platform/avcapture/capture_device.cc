/*
 * Holds the one current camera backend with a CaptureDevice for each of its cameras, made on first
 * use. Lookups walk that list and return plain pointers into it, so replacing the backend leaves
 * earlier pointers dangling. Nothing here takes a lock, as the state belongs to the main thread.
 */
#include "platform/avcapture/capture_device.h"

#include <algorithm>

#include "base/logging.h"
#include "platform/avcapture/synthetic_camera.h"

namespace avcapture {

namespace {

struct Cameras {
  std::unique_ptr<CameraBackend> backend;
  std::vector<std::unique_ptr<CaptureDevice>> devices;
};

// `backend` must not be null, since it is asked for its cameras at once. The old devices go before
// the old backend does.
void Install(std::unique_ptr<CameraBackend> backend, Cameras* cameras) {
  cameras->devices.clear();
  cameras->backend = std::move(backend);
  for (CameraDescription& camera : cameras->backend->Cameras())
    cameras->devices.push_back(
        std::make_unique<CaptureDevice>(std::move(camera)));
}

Cameras& CurrentCameras() {
  // Never deleted, so the list still stands while the process exits.
  static Cameras* cameras = [] {
    auto* made = new Cameras;
    Install(std::make_unique<SyntheticCameraBackend>(SyntheticCameraOptions()),
            made);
    return made;
  }();
  return *cameras;
}

}  // namespace

std::vector<CaptureDevice*> CaptureDevice::Devices() {
  std::vector<CaptureDevice*> devices;
  for (const auto& device : CurrentCameras().devices)
    devices.push_back(device.get());
  return devices;
}

CaptureDevice* CaptureDevice::DeviceWithUniqueID(const std::string& unique_id) {
  for (const auto& device : CurrentCameras().devices) {
    if (device->unique_id() == unique_id)
      return device.get();
  }
  return nullptr;
}

CaptureDevice::CaptureDevice(CameraDescription description)
    : description_(std::move(description)) {}

bool CaptureDevice::SupportsSessionPreset(const std::string& preset) const {
  const auto& presets = description_.presets;
  return std::find(presets.begin(), presets.end(), preset) != presets.end();
}

bool CaptureDevice::LockForConfiguration(Error* error) {
  // A plain flag, not a mutex: a second lock fails at once instead of waiting.
  if (locked_) {
    if (error)
      *error = {kErrorDomain, -11817, "The camera is locked for configuration"};
    return false;
  }
  locked_ = true;
  return true;
}

void CaptureDevice::UnlockForConfiguration() {
  locked_ = false;
}

void CaptureDevice::set_torch_mode(TorchMode mode) {
  CHECK(locked_) << "torch set without the configuration lock";
  // A camera without a torch stays at kOff.
  if (locked_ && has_torch())
    torch_mode_ = mode;
}

void SetCameraBackend(std::unique_ptr<CameraBackend> backend) {
  // If nothing has used the cameras yet, this builds the default backend first and then replaces
  // it.
  Install(std::move(backend), &CurrentCameras());
}

CameraBackend* GetCameraBackend() {
  return CurrentCameras().backend.get();
}

}  // namespace avcapture
