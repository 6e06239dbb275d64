/*
 * Runs VideoDriver on synthetic pictures and checks the bytes that reach the frame file on disk. A
 * test either lays the file down as the plug-in would or leaves that to the driver, then
 * constructs the driver, sends pictures with a null sender and reads the file back by its path.
 * The order matters: the driver opens the file in its constructor, so a plug-in header has to be
 * there first. Expected colours come from the project's own RGB to YUV conversion, or from stored
 * pictures in the colour bar test.
 */
#include "components/video/host/video_driver.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <string>

#include <gtest/gtest.h>
#include <zlib.h>

#include "base/color_utils.h"
#include "base/four_char_code.h"
#include "base/test/scoped_env_var.h"
#include "base/test/scoped_log_capture.h"
#include "base/test/scoped_test_dir.h"
#include "components/video/frame_file.h"
#include "components/video/quartz_video_rotator.h"
#include "platform/runtime_dir/runtime_dir.h"

namespace component {
namespace {

constexpr uint32 kWhite = 0xFFFFFF, kRed = 0xFF0000, kBlue = 0x0000FF;

// An 'XRGB' (or 'RGBX') picture coloured by `colour(x, y)`.
VideoFrameData Picture(uint32 width,
                       uint32 height,
                       const std::function<uint32(uint32, uint32)>& colour,
                       bool rgbx = false) {
  // The unused fourth byte is written as zero: red becomes 0,FF,0,0 in 'XRGB' and FF,0,0,0 in
  // 'RGBX'. Rows are packed, so the stride is exactly width x 4.
  VideoFrameData frame;
  frame.width = width;
  frame.height = height;
  frame.format = base::FourCharCode(rgbx ? "RGBX" : "XRGB");
  frame.stride = width * 4;
  for (uint32 y = 0; y < height; ++y) {
    for (uint32 x = 0; x < width; ++x) {
      const uint32 c = colour(x, y);
      if (rgbx) {
        frame.data.insert(frame.data.end(),
                          {char(c >> 16), char(c >> 8), char(c), 0});
      } else {
        frame.data.insert(frame.data.end(),
                          {0, char(c >> 16), char(c >> 8), char(c)});
      }
    }
  }
  return frame;
}

VideoFrameData White(uint32 width, uint32 height) {
  return Picture(width, height, [](uint32, uint32) { return kWhite; });
}

struct Yuv {
  int y, cb, cr;
  bool operator==(const Yuv&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Yuv& yuv) {
  return out << "Y " << yuv.y << " Cb " << yuv.cb << " Cr " << yuv.cr;
}

// Expected values go through the conversion function instead of being typed in, so they follow its
// rounding.
Yuv YuvOf(uint32 rgb) {
  const unsigned char bytes[] = {(unsigned char)(rgb >> 16),
                                 (unsigned char)(rgb >> 8), (unsigned char)rgb};
  unsigned char y, cb, cr;
  color_utils::__RGB888toYUV444(bytes, &y, &cb, &cr);
  return {y, cb, cr};
}

// Luma 15 is the low end of the range that the driver writes and 128 is neutral chroma. Neither is
// zero, so black bands still count as written bytes in the extent check.
constexpr Yuv kBlackYuv = {15, 128, 128};

// Each test gets a private runtime folder of its own, where the frame file
// is made as the plug-in makes it (its length, its header) unless a test
// leaves that to the driver.
class VideoDriverTest : public ::testing::Test {
 protected:
  VideoDriverTest()
      : runtime_(runtime_dir::kOverrideVariable, dir_.path().c_str()),
        path_(dir_.path() + "/com.trevalloc.shmem.KestovaVdig") {}

  // O_EXCL makes this fail when the file already exists, so a loop has to unlink it before the
  // next case. A failed ASSERT leaves only this helper; the calling test goes on.
  void WritePluginFile(int width, int height) {
    std::string file(kPluginFrameFileSize, '\0');
    WriteFrameWord(file.data(), kFrameWidthOffset, width);
    WriteFrameWord(file.data(), kFrameHeightOffset, height);
    WriteFrameWord(file.data(), kFramePixelFormatOffset, kFramePixelFormat2vuy);
    const int fd = open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ssize_t(file.size()), write(fd, file.data(), file.size()));
    close(fd);
  }

  // Reads through the path while the driver still has the file mapped, so it sees a picture only
  // if the mapping is shared with the file.
  std::string ReadFile() const {
    std::ifstream in(path_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // Pixel (x, y) of a '2vuy' picture `width` wide at offset 20 of `file`,
  // with its pair's chroma.
  static Yuv PixelAt(const std::string& file, int width, int x, int y) {
    // Two pixels share four bytes: Cb, Y of the even pixel, Cr, Y of the odd one. For x = 319, y =
    // 120 at width 320 the pair starts at 20 + (120 * 320 + 318) * 2 = 77456, and the odd x takes
    // its luma from byte 3.
    const unsigned char* pair = reinterpret_cast<const unsigned char*>(
        file.data() + kFramePictureOffset + (y * width + (x & ~1)) * 2);
    return {pair[x & 1 ? 3 : 1], pair[0], pair[2]};
  }

  // The declaration order is needed: the folder must exist before the variable and the path are
  // built from it, and it is destroyed after both.
  base::test::ScopedTestDir dir_;
  base::test::ScopedEnvVar runtime_;
  const std::string path_;
};

// Only an exact 352x288 header gets that size; a match in one dimension, a negative height or
// extreme values fall back to 320x240. ReadSize must still report the header as written, however
// odd it is.
TEST_F(VideoDriverTest, HeaderChoosesTheWrittenSize) {
  struct Case {
    int header_width, header_height;
    int width, height;
  } cases[] = {
      {0, 0, 320, 240},
      {352, 288, 352, 288},
      {352, 240, 320, 240},
      {320, 480, 320, 240},
      {320, 240, 320, 240},
      {352, -288, 320, 240},
      {320, -240, 320, 240},
      {-1, -1, 320, 240},
      {INT_MAX, INT_MIN, 320, 240},
      {100000, 100000, 320, 240},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "header " << c.header_width << "x" << c.header_height);
    // A leftover file would make the exclusive create fail, and old pixels of a larger picture
    // would spoil the extent check.
    unlink(path_.c_str());
    // The 0x0 case stands for a host that starts first: no plug-in file is written, so the driver
    // creates one whose header words are zero.
    const bool plugin_first = c.header_width || c.header_height;
    if (plugin_first)
      WritePluginFile(c.header_width, c.header_height);
    VideoDriver driver;
    int width, height;
    driver.ReadSize(&width, &height);
    EXPECT_EQ(c.header_width, width);
    EXPECT_EQ(c.header_height, height);
    driver.videoComponentHasFrame(nullptr, White(640, 480));

    const std::string file = ReadFile();
    // The host's length stands, the header is the plug-in's.
    ASSERT_EQ(kHostFrameFileSize, file.size());
    // The literal offsets pin the header's layout; with the named constants a moved field would
    // still pass. A height of -288 reads back as 0xFFFFFEE0, hence the casts.
    EXPECT_EQ(uint32(c.header_width), ReadFrameWord(file.data(), 8));
    EXPECT_EQ(uint32(c.header_height), ReadFrameWord(file.data(), 12));
    EXPECT_EQ(plugin_first ? kFramePixelFormat2vuy : 0,
              ReadFrameWord(file.data(), 16));
    // Every written byte is within 15..235, so the picture's extent shows
    // as the bytes that are no longer zero.
    const size_t end = kFramePictureOffset + size_t(c.width) * c.height * 2;
    // The last non-zero byte must end the picture: 20 + 320 * 240 * 2 = 153620, or 202772 for
    // 352x288. The search after it finds gaps inside.
    EXPECT_EQ(end, file.find_last_not_of('\0') + 1);
    EXPECT_EQ(
        std::string::npos,
        file.substr(kFramePictureOffset, end - kFramePictureOffset).find('\0'));
  }
}

// The smaller of the two scale factors wins and the rest is split evenly. 480x640 into 320x240
// scales by 240/640 = 0.375 to 180x240, leaving (320 - 180) / 2 = 70 columns on either side.
// 640x480 into 352x288 scales by 0.55 to 352x264, leaving 12 rows above and below.
TEST_F(VideoDriverTest, FitsThePictureWithBlackBands) {
  struct Case {
    uint32 source_width, source_height;
    int header_width, header_height;
    // Where the picture lands, top row first.
    int x, y, width, height;
  } cases[] = {
      {640, 480, 320, 240, 0, 0, 320, 240},
      {480, 640, 320, 240, 70, 0, 180, 240},
      {640, 480, 352, 288, 0, 12, 352, 264},
  };
  const Yuv white = YuvOf(kWhite);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.source_width << "x" << c.source_height << " into "
                 << c.header_width << "x" << c.header_height);
    unlink(path_.c_str());
    WritePluginFile(c.header_width, c.header_height);
    VideoDriver driver;
    driver.videoComponentHasFrame(nullptr,
                                  White(c.source_width, c.source_height));
    const std::string file = ReadFile();
    for (int y = 0; y < c.header_height; ++y) {
      for (int x = 0; x < c.header_width; ++x) {
        // The side edges, 70 and 250, are even columns, so no pixel pair straddles picture and
        // band and exact equality can be asked for.
        const bool inside =
            x >= c.x && x < c.x + c.width && y >= c.y && y < c.y + c.height;
        const Yuv expected = inside ? white : kBlackYuv;
        // ASSERT stops at the first wrong pixel; EXPECT could report up to 101376 of them.
        ASSERT_EQ(expected, PixelAt(file, c.header_width, x, y))
            << "at " << x << "," << y;
      }
    }
  }
}

// With no plug-in file the header is zero and the output 320x240. The samples are the outermost
// columns of a middle row, far from the seam at column 160 where scaling may blend the colours.
TEST_F(VideoDriverTest, MirrorFlagMirrorsThePicture) {
  const VideoFrameData halves = Picture(
      640, 480, [](uint32 x, uint32) { return x < 320 ? kRed : kBlue; });
  VideoDriver driver;
  EXPECT_FALSE(driver.mirror());
  driver.videoComponentHasFrame(nullptr, halves);
  std::string file = ReadFile();
  EXPECT_EQ(YuvOf(kRed), PixelAt(file, 320, 0, 120));
  EXPECT_EQ(YuvOf(kBlue), PixelAt(file, 320, 319, 120));

  // The flag is handed to the scaler with every picture, so a change shows in the next one without
  // a new driver.
  driver.set_mirror(true);
  driver.videoComponentHasFrame(nullptr, halves);
  file = ReadFile();
  EXPECT_EQ(YuvOf(kBlue), PixelAt(file, 320, 0, 120));
  EXPECT_EQ(YuvOf(kRed), PixelAt(file, 320, 319, 120));
}

// Colour bars over a grey ramp, in 'RGBX' as the decoder gives pictures.
VideoFrameData ColourBars(uint32 width, uint32 height) {
  // At width 640 a bar is 80 columns wide, and x = 639 gives index 639 * 8 / 640 = 7, the last
  // entry.
  static const uint32 kBars[] = {0xBFBFBF, 0xBFBF00, 0x00BFBF, 0x00BF00,
                                 0xBF00BF, 0xBF0000, 0x0000BF, 0x101010};
  return Picture(
      width, height,
      [&](uint32 x, uint32 y) {
        // The bars fill the top three quarters, rows 0 to 359 of 480. Below them the grey level
        // runs from 0 at the left edge to exactly 255 at the right, and the multiplication copies
        // it into the three channels.
        return y < height * 3 / 4 ? kBars[x * 8 / width]
                                  : (x * 255 / (width - 1)) * 0x010101;
      },
      true);
}

// Returns an empty string when the file can't be opened. gzread gives 0 at the end and -1 on an
// error; both end the loop, so a damaged file yields what was read before the damage.
std::string ReadGzipFile(const std::string& path) {
  std::string bytes;
  gzFile file = gzopen(path.c_str(), "rb");
  if (!file)
    return bytes;
  char buffer[4096];
  int got;
  while ((got = gzread(file, buffer, sizeof buffer)) > 0)
    bytes.append(buffer, got);
  gzclose(file);
  return bytes;
}

// The frame file of colour bars, plain, mirrored, turned and both, must stay
// byte for byte what the host wrote when it scaled through pixman's general
// compositor, mirrored through a copy and converted one pixel at a time.
TEST_F(VideoDriverTest, ColourBarsGiveTheKnownPictures) {
  struct Case {
    const char* name;
    uint32 width, height;
    int header_width, header_height;
    int flags;  // the turn the picture asks for
    bool mirror;
  } cases[] = {
      {"640x480", 640, 480, 320, 240, 0, false},
      {"640x480m", 640, 480, 320, 240, 0, true},
      {"1280x720", 1280, 720, 320, 240, 0, false},
      {"1920x1080m", 1920, 1080, 320, 240, 0, true},
      {"1080x1920m", 1080, 1920, 320, 240, 0, true},
      {"640x480_352", 640, 480, 352, 288, 0, false},
      {"640x480q", 640, 480, 320, 240, 1, false},
      {"640x480qm", 640, 480, 320, 240, 1, true},
      {"640x480t", 640, 480, 320, 240, 4, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    unlink(path_.c_str());
    WritePluginFile(c.header_width, c.header_height);
    VideoDriver driver;
    driver.set_mirror(c.mirror);
    VideoFrameData picture = ColourBars(c.width, c.height);
    // The rotator makes 480x640 'PRGB' pictures for flags 1 and 4, so the turned cases also cover
    // side bands and a second pixel format in the scaler.
    if (c.flags) {
      picture.flags = c.flags;
      VideoFrameData turned;
      ASSERT_TRUE(QuartzVideoRotator().Convert(picture, turned));
      picture = turned;
    }
    driver.videoComponentHasFrame(nullptr, picture);
    const std::string known = ReadGzipFile(std::string(LUMORA_TESTDATA_DIR) +
                                           "/bars_" + c.name + ".2vuy.gz");
    const std::string written =
        ReadFile().substr(kFramePictureOffset, known.size());
    // Needed before the comparison: a missing test file gives an empty string, the cut from the
    // frame file is then empty too, and the two would be equal.
    ASSERT_EQ(size_t(c.header_width) * c.header_height * 2, known.size());
    // Compared as a bool, because EXPECT_EQ would print two binary pictures of at least 153600
    // bytes.
    EXPECT_TRUE(known == written);
  }
}

TEST_F(VideoDriverTest, MakesAPrivateFile) {
  VideoDriver driver;
  struct stat info;
  // lstat doesn't follow links, so a symbolic link at this path would fail the regular file check.
  ASSERT_EQ(0, lstat(path_.c_str(), &info));
  EXPECT_TRUE(S_ISREG(info.st_mode));
  // The mask keeps the set-id and sticky bits, so the mode must be 0600 and nothing more.
  EXPECT_EQ(0600u, info.st_mode & 07777);
  EXPECT_EQ(geteuid(), info.st_uid);
  EXPECT_EQ(off_t(kHostFrameFileSize), info.st_size);
}

TEST_F(VideoDriverTest, RefusedPictureKeepsThePreviousOne) {
  VideoDriver driver;
  driver.videoComponentHasFrame(nullptr, White(640, 480));
  const std::string before = ReadFile();
  VideoFrameData undrawable = White(640, 480);
  undrawable.format = 0xFFFFFFFF;
  driver.videoComponentHasFrame(nullptr, undrawable);
  VideoFrameData short_data = White(640, 480);
  // A full picture is 2560 * 480 = 1228800 bytes; without the last one the bottom row is
  // incomplete.
  short_data.data.pop_back();
  driver.videoComponentHasFrame(nullptr, short_data);
  EXPECT_EQ(before, ReadFile());
}

TEST_F(VideoDriverTest, WithoutAPrivateFolderIgnoresPictures) {
  const std::string missing = dir_.path() + "/missing";
  // Hides the fixture's override for this test, pointing the driver at a folder that doesn't
  // exist.
  base::test::ScopedEnvVar runtime(runtime_dir::kOverrideVariable,
                                   missing.c_str());
  // Must be in place before the driver, which logs its error in the constructor.
  base::test::ScopedLogCapture log;
  VideoDriver driver;
  EXPECT_EQ(std::vector<std::string>{"ERROR Couldn't create memory mapped "
                                     "object!"},
            log.Messages());
  // Starting from -1 proves that ReadSize stores the zeros itself.
  int width = -1, height = -1;
  driver.ReadSize(&width, &height);
  EXPECT_EQ(0, width);
  EXPECT_EQ(0, height);
  driver.videoComponentHasFrame(nullptr, White(640, 480));
  // The driver must not create the missing folder on its own.
  EXPECT_NE(0, access(missing.c_str(), F_OK));
}

}  // namespace
}  // namespace component
