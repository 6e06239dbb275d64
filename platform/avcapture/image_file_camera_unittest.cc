/*
 * Checks the image-file camera from a picture on disk to the pixels it delivers. A two-coloured
 * PNG goes into a scratch folder, the backend opens it, and a manual pacer steps out a frame on
 * the test's own thread, so nothing waits on a clock. Inputs that must be refused are then tried,
 * each with a fresh error.
 */
#include "platform/avcapture/image_file_camera.h"

#include <fstream>
#include <vector>

#include "base/test/scoped_test_dir.h"
#include "gtest/gtest.h"
#include "platform/cg/image_codec.h"

namespace avcapture {
namespace {

// A PNG of 64x32 pixels, red on the left half and blue on the right.
std::string WriteRedBluePNG(const std::string& folder) {
  std::vector<char> pixels(64 * 32 * 3);
  // The remainder i % 64 is the column, so columns 0 to 31 set byte 0 (red) and 32 to 63 set byte
  // 2 (blue). The other bytes stay zero from the vector's construction.
  for (int i = 0; i < 64 * 32; ++i)
    pixels[i * 3 + (i % 64 < 32 ? 0 : 2)] = static_cast<char>(255);
  cg::BitmapLayout layout;
  layout.width = 64;
  layout.height = 32;
  layout.bits_per_pixel = 24;
  layout.bytes_per_row = 64 * 3;
  layout.bitmap_info = cg::kImageAlphaNone;
  auto image = cg::Image::CreateWithPixels(layout, std::move(pixels), false);
  auto png = cg::EncodePNG(*image);
  const std::string path = folder + "/picture.png";
  // The temporary stream closes at the end of this statement, so the file is complete before its
  // path is returned.
  std::ofstream(path, std::ios::binary).write(png->data(), png->size());
  return path;
}

TEST(ImageFileCameraTest, ShowsThePictureAtThePresetSize) {
  base::test::ScopedTestDir folder;
  // Declared before the backend and the stream so that it is destroyed after them; a stream takes
  // itself off its pacer's list when it goes.
  ManualPacer pacer;
  Error error;
  auto backend = ImageFileCameraBackend::Create(
      WriteRedBluePNG(folder.path()), kPixelFormat32BGRA, 30, &pacer, &error);
  ASSERT_TRUE(backend) << error.ToString();
  ASSERT_EQ(backend->Cameras().size(), 1u);
  EXPECT_EQ(backend->Cameras()[0].localized_name, "picture.png");

  std::vector<std::shared_ptr<const PixelBuffer>> frames;
  auto stream = backend->Open(
      kImageFileCameraID, kSessionPresetLow,
      [&](std::shared_ptr<const PixelBuffer> frame) {
        frames.push_back(std::move(frame));
      },
      [](const Error&) {}, &error);
  ASSERT_TRUE(stream);
  pacer.Step();
  ASSERT_EQ(frames.size(), 1u);
  const PixelBuffer& frame = *frames[0];
  ASSERT_EQ(frame.width(), 192);
  ASSERT_EQ(frame.height(), 144);
  // Stretching 64 columns to 192 triples each, which puts the colour edge at 96. Columns 10 and
  // 180 lie far from it, where smoothing cannot mix the colours.
  const uint8_t* row =
      frame.plane_address(0) + 70 * frame.plane_bytes_per_row(0);
  // B, G, R, A.
  EXPECT_EQ(std::vector<uint8_t>(row + 10 * 4, row + 11 * 4),
            (std::vector<uint8_t>{0, 0, 255, 255}));
  EXPECT_EQ(std::vector<uint8_t>(row + 180 * 4, row + 181 * 4),
            (std::vector<uint8_t>{255, 0, 0, 255}));
}

TEST(ImageFileCameraTest, RefusesWhatIsNotAPicture) {
  base::test::ScopedTestDir folder;
  const std::string text = folder.path() + "/notes.txt";
  std::ofstream(text) << "not a picture";
  const std::string png = WriteRedBluePNG(folder.path());
  const struct {
    std::string path;
    uint32_t format;
  } kCases[] = {
      {folder.path() + "/missing.png", kPixelFormat32BGRA},
      {text, kPixelFormat32BGRA},
      {folder.path(), kPixelFormat32BGRA},
      {png, base::FourCharCode("jpeg")},
  };
  for (const auto& c : kCases) {
    Error error;
    EXPECT_FALSE(
        ImageFileCameraBackend::Create(c.path, c.format, 30, nullptr, &error))
        << c.path;
    EXPECT_FALSE(error.description.empty());
  }
}

}  // namespace
}  // namespace avcapture
