// For tests of code on the capture layer: the synthetic cameras, framing
// only when the test steps them.
#ifndef PLATFORM_AVCAPTURE_TEST_SCOPED_MANUAL_CAMERA_H_
#define PLATFORM_AVCAPTURE_TEST_SCOPED_MANUAL_CAMERA_H_

#include <memory>

#include "platform/avcapture/capture_device.h"
#include "platform/avcapture/paced_stream.h"
#include "platform/avcapture/synthetic_camera.h"

namespace avcapture {
namespace test {

// Installs the synthetic cameras, framing by Step(), for the life of the
// object; then the default cameras come back. Main thread.
class ScopedManualCamera {
 public:
  explicit ScopedManualCamera(
      uint32_t pixel_format = kPixelFormat420YpCbCr8BiPlanarVideoRange) {
    SyntheticCameraOptions options;
    options.pixel_format = pixel_format;
    options.pacer = &pacer_;
    SetCameraBackend(std::make_unique<SyntheticCameraBackend>(options));
  }
  ~ScopedManualCamera() {
    SetCameraBackend(
        std::make_unique<SyntheticCameraBackend>(SyntheticCameraOptions()));
  }
  ScopedManualCamera(const ScopedManualCamera&) = delete;
  ScopedManualCamera& operator=(const ScopedManualCamera&) = delete;

  // Every running camera delivers its next frame.
  void Step() { pacer_.Step(); }

 private:
  ManualPacer pacer_;
};

}  // namespace test
}  // namespace avcapture

#endif  // PLATFORM_AVCAPTURE_TEST_SCOPED_MANUAL_CAMERA_H_
