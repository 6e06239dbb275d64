// A camera as an input of a capture session. Its one port carries the
// format of the frames the camera delivers, known once a running session
// has opened the camera. Main thread only.
#ifndef PLATFORM_AVCAPTURE_DEVICE_INPUT_H_
#define PLATFORM_AVCAPTURE_DEVICE_INPUT_H_

#include <memory>
#include <optional>
#include <vector>

#include "platform/avcapture/capture_device.h"
#include "platform/avcapture/error.h"
#include "platform/avcapture/pixel_buffer.h"

namespace avcapture {

class CaptureSession;

class InputPort {
 public:
  // None until a running session has opened the camera; afterwards the
  // format of the last opening.
  const std::optional<FormatDescription>& format_description() const {
    return format_;
  }

 private:
  friend class CaptureSession;

  std::optional<FormatDescription> format_;
};

class DeviceInput {
 public:
  // Null, with `error` filled, when there is no device.
  static std::shared_ptr<DeviceInput> Create(CaptureDevice* device,
                                             Error* error);

  DeviceInput(const DeviceInput&) = delete;
  DeviceInput& operator=(const DeviceInput&) = delete;

  CaptureDevice* device() const { return device_; }
  std::vector<InputPort*> ports() { return {&port_}; }

 private:
  friend class CaptureSession;

  explicit DeviceInput(CaptureDevice* device) : device_(device) {}

  CaptureDevice* const device_;
  InputPort port_;
};

}  // namespace avcapture

#endif  // PLATFORM_AVCAPTURE_DEVICE_INPUT_H_
