// Test helpers for code on the capture layer: a synthetic camera that
// frames only when stepped, and a way to serve the main run loop until the
// capture notifications a test waits for have come.
#ifndef PLATFORM_AVCAPTURE_TEST_SCOPED_MANUAL_CAMERA_H_
#define PLATFORM_AVCAPTURE_TEST_SCOPED_MANUAL_CAMERA_H_

#include <chrono>
#include <functional>
#include <memory>

#include "platform/avcapture/capture_device.h"
#include "platform/avcapture/paced_stream.h"
#include "platform/avcapture/synthetic_camera.h"
#include "platform/cf/run_loop.h"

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

// Serves the calling thread's run loop until `done` answers true; false
// when that has not happened within `seconds`.
inline bool RunLoopUntil(const std::function<bool()>& done,
                         double seconds = 10) {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    const std::chrono::duration<double> left =
        deadline - std::chrono::steady_clock::now();
    if (left.count() <= 0)
      return false;
    cf::RunLoop::Current()->RunInMode(cf::kDefaultMode, left.count(), true);
  }
  return true;
}

}  // namespace test
}  // namespace avcapture

#endif  // PLATFORM_AVCAPTURE_TEST_SCOPED_MANUAL_CAMERA_H_
