/*
 * Checks that a snapshot holds the last delivered picture, turned as it was handed over, and that
 * failures return false and are logged. The pictures go through the real decoder and rotator, and
 * the written file is decoded again to look at its size and colours.
 */
#include "components/video/host/snapshot.h"

#include <unistd.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/four_char_code.h"
#include "base/quartz_utils.h"
#include "base/test/scoped_log_capture.h"
#include "base/test/scoped_test_dir.h"
#include "components/video/jpeg_video_decoder.h"
#include "components/video/quartz_video_rotator.h"
#include "components/video/test/test_jpeg.h"

namespace component {
namespace {

// A 640x480 picture, red on top and blue below, decoded and given a quarter
// turn as the video component hands it out.
VideoFrameData TurnedPicture() {
  VideoFrameData jpeg;
  jpeg.width = 640;
  jpeg.height = 480;
  jpeg.format = base::FourCharCode("jpeg");
  jpeg.flags = 1;
  jpeg.data = test::TestJpeg(
      640, 480, [](int, int y) { return y < 240 ? 0xFF0000u : 0x0000FFu; });

  JPEGVideoDecoder decoder;
  QuartzVideoRotator rotator;
  VideoFrameData decoded, turned;
  EXPECT_TRUE(decoder.Decode(jpeg, decoded));
  EXPECT_TRUE(rotator.Convert(decoded, turned));
  return turned;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class SnapshotTest : public ::testing::Test {
 protected:
  FilePath PathOf(const std::string& name) const {
    return FilePath(dir_.path()).Append(name);
  }

  base::test::ScopedTestDir dir_;
  base::test::ScopedLogCapture log_;
};

TEST_F(SnapshotTest, WritesTheTurnedPictureAsJpeg) {
  Snapshot snapshot;
  {
    // The picture lives only for the call.
    const VideoFrameData turned = TurnedPicture();
    snapshot.videoComponentHasFrame(nullptr, turned);
  }
  const FilePath first = PathOf("first.jpg"), second = PathOf("second.jpg");
  ASSERT_TRUE(snapshot.MakeSnapshot(first));
  // The second request must give the same bytes as the first, which shows that taking a snapshot
  // does not use up the kept picture.
  ASSERT_TRUE(snapshot.MakeSnapshot(second));

  const std::string bytes = ReadFile(first.value());
  EXPECT_EQ(bytes, ReadFile(second.value()));
  std::unique_ptr<cg::Image> image = quartz_utils::ImageFromBufferJPEG(
      bytes.data(), static_cast<int>(bytes.size()));
  ASSERT_TRUE(image);
  EXPECT_EQ(480u, image->width());
  EXPECT_EQ(640u, image->height());
  // A counterclockwise quarter turn puts the top (red) on the left.
  int size = 0;
  // The call without a buffer asks for the size alone; the second call fills a buffer of that
  // size.
  quartz_utils::GetImageBytes(image.get(), nullptr, &size);
  std::vector<char> pixels(size);
  ASSERT_TRUE(quartz_utils::GetImageBytes(image.get(), pixels.data(), &size));
  // Row 320 is halfway down the 640 rows. At four bytes a pixel with red first, +0 is the red byte
  // of column 10 and +2 the blue byte of column 470.
  const size_t row = 320 * image->bytes_per_row();
  EXPECT_GT((unsigned char)pixels[row + 10 * 4], 200);       // red, left
  EXPECT_GT((unsigned char)pixels[row + 470 * 4 + 2], 200);  // blue, right
  EXPECT_TRUE(log_.Messages().empty());
}

TEST_F(SnapshotTest, FailsWhenNothingIsWritten) {
  Snapshot snapshot;
  const FilePath early = PathOf("early.jpg");
  EXPECT_FALSE(snapshot.MakeSnapshot(early));
  EXPECT_NE(0, access(early.value().c_str(), F_OK));

  snapshot.videoComponentHasFrame(nullptr, TurnedPicture());
  // Paths that cannot be written whoever runs the test.
  EXPECT_FALSE(snapshot.MakeSnapshot(PathOf("missing/snapshot.jpg")));
  // This success creates early.jpg, which the next line needs: a regular file can't serve as a
  // folder, so a path below it can't be opened.
  ASSERT_TRUE(snapshot.MakeSnapshot(early));
  EXPECT_FALSE(snapshot.MakeSnapshot(PathOf("early.jpg/snapshot.jpg")));
  // A directory can't be opened for writing either.
  EXPECT_FALSE(snapshot.MakeSnapshot(FilePath(dir_.path())));

  // Four failures, four lines: no picture yet, the missing folder, the file used as a folder, and
  // the directory. The one success adds nothing.
  EXPECT_EQ(std::vector<std::string>(4, "INFO Couldn't write image to disk"),
            log_.Messages());
}

}  // namespace
}  // namespace component
