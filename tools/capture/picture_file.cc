/*
 * Turns a packed 4:2:2 picture into 24-bit RGB in memory, then writes it behind a text header as
 * PPM or passes it through the PNG encoder. Both ways end in WriteBytes, which replaces an
 * existing file.
 */
#include "tools/capture/picture_file.h"

#include <fstream>
#include <vector>

#include "base/color_utils.h"
#include "platform/cg/image.h"
#include "platform/cg/image_codec.h"

namespace {

bool WriteBytes(const std::string& path,
                const std::string& head,
                const char* data,
                size_t size,
                std::string* error) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << head;
  out.write(data, static_cast<std::streamsize>(size));
  out.close();
  // A failed open, write or close leaves the stream in a failed state, so one check after close
  // covers them all.
  if (!out) {
    *error = "cannot write " + path;
    return false;
  }
  return true;
}

}  // namespace

bool WritePictureFile(const char* picture,
                      int width,
                      int height,
                      PictureFormat format,
                      const std::string& path,
                      std::string* error) {
  // Three bytes per pixel, 230,400 for 320x240; the cast makes the product size_t arithmetic.
  std::vector<char> rgb(static_cast<size_t>(width) * height * 3);
  color_utils::YUV422toRGB(picture, rgb.data(), width, height);
  if (format == PictureFormat::kPpm) {
    std::string head = "P6\n" + std::to_string(width) + " " +
                       std::to_string(height) + "\n255\n";
    return WriteBytes(path, head, rgb.data(), rgb.size(), error);
  }
  // 24 bits per pixel in rows without padding: 960 bytes for a width of 320.
  cg::BitmapLayout layout{static_cast<size_t>(width),
                          static_cast<size_t>(height), 24,
                          static_cast<size_t>(width) * 3, cg::kImageAlphaNone};
  // The pixels are moved out, so rgb must not be used below.
  std::unique_ptr<cg::Image> image =
      cg::Image::CreateWithPixels(layout, std::move(rgb), false);
  // A null image skips the encoder and ends in the same error as a failed encoding.
  std::optional<std::vector<char>> png =
      image ? cg::EncodePNG(*image) : std::nullopt;
  if (!png) {
    *error = "cannot encode " + path;
    return false;
  }
  return WriteBytes(path, "", png->data(), png->size(), error);
}
