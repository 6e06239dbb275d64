/*
 * Makes a session input from a found camera; for a null device it fills `error`, which must not be
 * null.
 */
#include "platform/avcapture/device_input.h"

namespace avcapture {

std::shared_ptr<DeviceInput> DeviceInput::Create(CaptureDevice* device,
                                                 Error* error) {
  if (!device) {
    *error = {kErrorDomain, -11814, "Cannot find the camera"};
    return nullptr;
  }
  return std::shared_ptr<DeviceInput>(new DeviceInput(device));
}

}  // namespace avcapture
