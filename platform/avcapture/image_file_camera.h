// A camera that shows one picture from a PNG or JPEG file, stretched to
// each preset's size, for demonstrations on machines without a camera.
#ifndef PLATFORM_AVCAPTURE_IMAGE_FILE_CAMERA_H_
#define PLATFORM_AVCAPTURE_IMAGE_FILE_CAMERA_H_

#include <memory>
#include <string>
#include <vector>

#include "platform/avcapture/camera_backend.h"
#include "platform/avcapture/paced_stream.h"
#include "platform/cg/image.h"

namespace avcapture {

inline constexpr char kImageFileCameraID[] = "image-file";

class ImageFileCameraBackend : public CameraBackend {
 public:
  // Null, with `error` filled, when the file cannot be read as a picture
  // or `pixel_format` is not a camera format.
  static std::unique_ptr<ImageFileCameraBackend> Create(
      const std::string& path,
      uint32_t pixel_format,
      double frames_per_second,
      ManualPacer* pacer,
      Error* error);

  std::vector<CameraDescription> Cameras() override;
  std::unique_ptr<CameraStream> Open(const std::string& unique_id,
                                     const std::string& preset,
                                     FrameCallback on_frame,
                                     StreamErrorCallback on_error,
                                     Error* error) override;

 private:
  ImageFileCameraBackend(std::string name,
                         std::unique_ptr<cg::Image> image,
                         uint32_t pixel_format,
                         double frames_per_second,
                         ManualPacer* pacer);

  const std::string name_;
  const std::unique_ptr<cg::Image> image_;
  const uint32_t pixel_format_;
  const double frames_per_second_;
  ManualPacer* const pacer_;
};

}  // namespace avcapture

#endif  // PLATFORM_AVCAPTURE_IMAGE_FILE_CAMERA_H_
