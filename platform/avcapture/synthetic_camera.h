// The default camera of the phone program on Linux: a "back" and a "front"
// camera (the back one with a torch) painting a test pattern in the
// camera's native format. The pattern is colour bars over the top two
// thirds, a white box that moves a step to the right with every frame, and
// the frame number as 16 black or white blocks (most significant bit at
// the left) along the bottom. Each picture the camera takes also carries
// the time it was taken (StampCaptureTime), so that a reader further down
// the road can tell how old it is.
#ifndef PLATFORM_AVCAPTURE_SYNTHETIC_CAMERA_H_
#define PLATFORM_AVCAPTURE_SYNTHETIC_CAMERA_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/avcapture/camera_backend.h"
#include "platform/avcapture/paced_stream.h"
#include "platform/avcapture/pixel_painter.h"

namespace avcapture {

inline constexpr char kSyntheticBackCameraID[] = "synthetic-back";
inline constexpr char kSyntheticFrontCameraID[] = "synthetic-front";

struct SyntheticCameraOptions {
  // '420v', 'BGRA' or '2vuy'.
  uint32_t pixel_format = kPixelFormat420YpCbCr8BiPlanarVideoRange;
  double frames_per_second = 30;
  // When set, frames come only when it is stepped.
  ManualPacer* pacer = nullptr;
};

// The colours of the eight bars, left to right.
extern const Rgb kColourBars[8];

// Frame `index` of the pattern, at the given size.
std::shared_ptr<PixelBuffer> PaintTestPattern(uint32_t pixel_format,
                                              Dimensions dimensions,
                                              uint64_t index);

// The low 14 bits of a monotonic time in milliseconds, drawn as 16 blocks
// in a strip along the bottom of the bars: a white block, the 14 bits (most
// significant at the left, white for 1), a black block.
void StampCaptureTime(PixelBuffer* buffer, uint16_t milliseconds);
// Reads that stamp from a '2vuy' picture (Cb Y0 Cr Y1) of the whole
// pattern at any size: false unless the two end blocks are in place and
// every block is plainly black or white.
bool ReadCaptureTime(const uint8_t* picture,
                     int width,
                     int height,
                     size_t row_bytes,
                     uint16_t* milliseconds);
// The milliseconds a picture stamped with `stamp` has been on the road at
// monotonic time `now_milliseconds`, for a road shorter than 16 s.
int StampAge(uint16_t stamp, int64_t now_milliseconds);

class SyntheticCameraBackend : public CameraBackend {
 public:
  explicit SyntheticCameraBackend(const SyntheticCameraOptions& options);

  std::vector<CameraDescription> Cameras() override;
  std::unique_ptr<CameraStream> Open(const std::string& unique_id,
                                     const std::string& preset,
                                     FrameCallback on_frame,
                                     StreamErrorCallback on_error,
                                     Error* error) override;

 private:
  const SyntheticCameraOptions options_;
};

}  // namespace avcapture

#endif  // PLATFORM_AVCAPTURE_SYNTHETIC_CAMERA_H_
