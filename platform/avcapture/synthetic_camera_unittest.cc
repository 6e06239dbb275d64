/*
 * Checks the synthetic cameras by reading their pixels back. The pattern tests convert a picture
 * to RGB and look at chosen points, while the stamp tests use ReadCaptureTime on '2vuy' pictures.
 * The tests that take frames open a stream with a ManualPacer, so that a frame arrives only on
 * Step. There the pacer and the frame list are declared before the stream and so outlive it, as
 * the stream's callback writes to the list.
 */
#include "platform/avcapture/synthetic_camera.h"

#include <cstdlib>
#include <vector>

#include "base/color_utils.h"
#include "base/time.h"
#include "gtest/gtest.h"

namespace avcapture {
namespace {

constexpr Dimensions kSize = {320, 240};

// The picture as packed R, G, B; the test sizes have rows without gaps.
std::vector<uint8_t> ToRGB(const PixelBuffer& buffer) {
  const int w = buffer.width();
  const int h = buffer.height();
  std::vector<uint8_t> rgb(w * h * 3);
  char* out = reinterpret_cast<char*>(rgb.data());
  auto plane = [&](size_t i) {
    return reinterpret_cast<const char*>(buffer.plane_address(i));
  };
  switch (buffer.pixel_format()) {
    case kPixelFormat420YpCbCr8BiPlanarVideoRange:
      color_utils::YUV420BiPlanarToRGB(plane(0), plane(1), out, w, h);
      break;
    case kPixelFormat422YpCbCr8:
      color_utils::YUV422toRGB(plane(0), out, w, h);
      break;
    default:
      // BGRA bytes are reversed into R, G, B. Indexing by i * 4 across rows relies on rows without
      // padding: 1280 bytes each at a width of 320.
      for (int i = 0; i < w * h; ++i) {
        rgb[i * 3] = buffer.plane_address(0)[i * 4 + 2];
        rgb[i * 3 + 1] = buffer.plane_address(0)[i * 4 + 1];
        rgb[i * 3 + 2] = buffer.plane_address(0)[i * 4];
      }
  }
  return rgb;
}

// Finds the pixel with kSize's width, so rgb must come from a picture of that size: (10, 1) is
// pixel 330, at byte 990.
Rgb At(const std::vector<uint8_t>& rgb, int x, int y) {
  const uint8_t* p = &rgb[(y * kSize.width + x) * 3];
  return {p[0], p[1], p[2]};
}

// Within the rounding of the conversions to and from video range.
bool Near(Rgb a, Rgb b) {
  return std::abs(a.r - b.r) <= 3 && std::abs(a.g - b.g) <= 3 &&
         std::abs(a.b - b.b) <= 3;
}

// Samples the middle of each counter block, 20 pixels wide at this size, in row 236. The blocks
// are black or white, so one channel is enough, and a threshold of 128 leaves room for conversion
// error.
uint32_t ReadCounter(const std::vector<uint8_t>& rgb) {
  uint32_t counter = 0;
  for (int bit = 0; bit < 16; ++bit) {
    const int x = bit * kSize.width / 16 + kSize.width / 32;
    counter = counter << 1 | (At(rgb, x, kSize.height - 4).g > 128);
  }
  return counter;
}

class TestPatternTest : public testing::TestWithParam<uint32_t> {};

TEST_P(TestPatternTest, BarsCounterAndMovingBox) {
  // In binary 0001 0010 0011 0101, a mix that would read as another number if the blocks were
  // drawn in reverse order.
  const uint64_t kFrame = 0x1235;
  auto frame = PaintTestPattern(GetParam(), kSize, kFrame);
  auto next = PaintTestPattern(GetParam(), kSize, kFrame + 1);
  ASSERT_TRUE(frame && next);
  const std::vector<uint8_t> rgb = ToRGB(*frame);
  for (int bar = 0; bar < 8; ++bar) {
    // The middle of each 40-pixel bar: 20, 60 and so on up to 300.
    const int x = bar * kSize.width / 8 + kSize.width / 16;
    EXPECT_TRUE(Near(At(rgb, x, 10), kColourBars[bar])) << "bar " << bar;
  }
  EXPECT_EQ(ReadCounter(rgb), kFrame);
  const std::vector<uint8_t> next_rgb = ToRGB(*next);
  EXPECT_EQ(ReadCounter(next_rgb), kFrame + 1);
  // The band between the bars and the counter differs; the bars do not.
  const size_t row = kSize.width * 3;
  // Row 180, inside the band's rows 160 to 199. The box starts at x = 4661 * 8 % 280 = 48 in the
  // first frame and at 56 in the next, so this row must differ.
  const size_t band = kSize.height * 3 / 4 * row;
  EXPECT_NE(std::vector<uint8_t>(rgb.begin() + band, rgb.begin() + band + row),
            std::vector<uint8_t>(next_rgb.begin() + band,
                                 next_rgb.begin() + band + row));
  EXPECT_EQ(std::vector<uint8_t>(rgb.begin(), rgb.begin() + row),
            std::vector<uint8_t>(next_rgb.begin(), next_rgb.begin() + row));
}

INSTANTIATE_TEST_SUITE_P(
    Formats,
    TestPatternTest,
    testing::Values(kPixelFormat420YpCbCr8BiPlanarVideoRange,
                    kPixelFormat32BGRA,
                    kPixelFormat422YpCbCr8));

// The same clock and the same rounding down as in the camera's stamp, so the two can be compared.
int64_t NowMilliseconds() {
  return base::TimeTicks::Now().microseconds() / 1000;
}

// The picture must be '2vuy', since ReadCaptureTime takes luma from every second byte of plane 0.
bool ReadStamp(const PixelBuffer& picture, uint16_t* milliseconds) {
  return ReadCaptureTime(picture.plane_address(0), picture.width(),
                         picture.height(), picture.plane_bytes_per_row(0),
                         milliseconds);
}

// The low-preset front camera in `format`, taking a picture into `frames`
// each time `pacer` steps.
std::unique_ptr<CameraStream> OpenPaced(
    ManualPacer* pacer,
    uint32_t format,
    std::vector<std::shared_ptr<const PixelBuffer>>* frames) {
  SyntheticCameraOptions options;
  options.pixel_format = format;
  options.pacer = pacer;
  Error error;
  // The backend is a temporary and is gone when this returns; the stream can go on because its
  // painting function holds the pool and not the backend. The error is dropped, so a failure shows
  // only as null.
  return SyntheticCameraBackend(options).Open(
      kSyntheticFrontCameraID, kSessionPresetLow,
      [frames](std::shared_ptr<const PixelBuffer> frame) {
        frames->push_back(std::move(frame));
      },
      [](const Error&) {}, &error);
}

TEST(CaptureTimeTest, StampReadsBackAndOnlyWhereStamped) {
  // The time bits all clear, all set, and mixed, each at another size so that the block edges fall
  // on different pixels.
  const struct {
    Dimensions size;
    uint16_t milliseconds;
  } kCases[] = {
      {{192, 144}, 0},
      {{320, 240}, 0x3fff},
      {{480, 360}, 0x2a55},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.size.width);
    auto picture = PaintTestPattern(kPixelFormat422YpCbCr8, c.size, 7);
    ASSERT_TRUE(picture);
    // Starts at 1 so that the case of 0 cannot pass on a value that was not written.
    uint16_t read = 1;
    // The bars alone, and an empty picture, carry no stamp.
    EXPECT_FALSE(ReadStamp(*picture, &read));
    StampCaptureTime(picture.get(), c.milliseconds);
    ASSERT_TRUE(ReadStamp(*picture, &read));
    EXPECT_EQ(read, c.milliseconds);
  }
  auto empty = PixelBuffer::Create(kPixelFormat422YpCbCr8, 320, 240);
  uint16_t read = 0;
  EXPECT_FALSE(ReadStamp(*empty, &read));
  // The age counts across the stamp's wrap.
  EXPECT_EQ(StampAge(0x3ffe, 0x4000 + 3), 5);
  // Nine whole turns of 16384 ms leave an age of 0.
  EXPECT_EQ(StampAge(100, 0x4000 * 9 + 100), 0);
}

TEST(CaptureTimeTest, CameraStampsEachPictureWhenTaken) {
  ManualPacer pacer;
  std::vector<std::shared_ptr<const PixelBuffer>> frames;
  auto stream = OpenPaced(&pacer, kPixelFormat422YpCbCr8, &frames);
  ASSERT_TRUE(stream);
  // The stamp is taken between the two readings, so its age at the second is at most their
  // difference. A stamp slightly later than the second reading would wrap to an age near 16384 and
  // fail too.
  const int64_t before = NowMilliseconds();
  pacer.Step();
  const int64_t after = NowMilliseconds();
  ASSERT_EQ(frames.size(), 1u);
  uint16_t stamp = 0;
  ASSERT_TRUE(ReadStamp(*frames[0], &stamp));
  EXPECT_LE(StampAge(stamp, after), after - before);
}

TEST(SyntheticCameraTest, CamerasAndPresets) {
  SyntheticCameraBackend backend{SyntheticCameraOptions()};
  const std::vector<CameraDescription> cameras = backend.Cameras();
  ASSERT_EQ(cameras.size(), 2u);
  EXPECT_EQ(cameras[0].position, DevicePosition::kBack);
  EXPECT_TRUE(cameras[0].has_torch);
  EXPECT_EQ(cameras[1].position, DevicePosition::kFront);
  EXPECT_FALSE(cameras[1].has_torch);

  const struct {
    const char* camera;
    const char* preset;
    int width;  // 0: refused
    int height;
  } kCases[] = {
      {kSyntheticBackCameraID, kSessionPresetLow, 192, 144},
      {kSyntheticBackCameraID, kSessionPresetMedium, 480, 360},
      {kSyntheticBackCameraID, kSessionPresetHigh, 640, 480},
      {kSyntheticBackCameraID, kSessionPreset1280x720, 1280, 720},
      {kSyntheticFrontCameraID, kSessionPreset1280x720, 0, 0},
      {kSyntheticFrontCameraID, "AVCaptureSessionPresetPhoto", 0, 0},
      {"no-such-camera", kSessionPresetHigh, 0, 0},
  };
  ManualPacer pacer;
  SyntheticCameraOptions options;
  // This pacer is not stepped, so the streams opened below deliver no frames while their formats
  // are checked.
  options.pacer = &pacer;
  SyntheticCameraBackend manual(options);
  // The refusals cover a preset that only the back camera has, one that neither camera has, and an
  // unknown id.
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.camera << " " << c.preset);
    Error error;
    auto stream = manual.Open(
        c.camera, c.preset, [](std::shared_ptr<const PixelBuffer>) {},
        [](const Error&) {}, &error);
    ASSERT_EQ(stream != nullptr, c.width != 0) << error.ToString();
    if (!stream) {
      EXPECT_EQ(error.domain, kErrorDomain);
      continue;
    }
    EXPECT_EQ(stream->format().dimensions.width, c.width);
    EXPECT_EQ(stream->format().dimensions.height, c.height);
    EXPECT_EQ(stream->format().media_subtype,
              kPixelFormat420YpCbCr8BiPlanarVideoRange);
  }
}

TEST(SyntheticCameraTest, ManualPacerFramesOnlyWhenStepped) {
  ManualPacer pacer;
  std::vector<std::shared_ptr<const PixelBuffer>> frames;
  auto stream = OpenPaced(&pacer, kPixelFormat32BGRA, &frames);
  ASSERT_TRUE(stream);
  EXPECT_TRUE(frames.empty());
  pacer.Step();
  pacer.Step();
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[1]->pixel_format(), kPixelFormat32BGRA);
  EXPECT_EQ(frames[1]->width(), 192);
  // A closed stream must no longer follow the pacer, so the step after this adds no frame.
  stream.reset();
  pacer.Step();
  EXPECT_EQ(frames.size(), 2u);
}

// The bytes of the counter strip along the bottom of a '2vuy' picture.
std::vector<uint8_t> CounterRows(const PixelBuffer& buffer) {
  // From row 120 of 144 to the end. These rows hold only the frame number, so a camera's picture
  // and one from PaintTestPattern match here although only the first is stamped.
  const uint8_t* start =
      buffer.plane_address(0) +
      buffer.height() * 5 / 6 * buffer.plane_bytes_per_row(0);
  const uint8_t* end =
      buffer.plane_address(0) + buffer.height() * buffer.plane_bytes_per_row(0);
  return std::vector<uint8_t>(start, end);
}

TEST(SyntheticCameraTest, PaintsABufferAgainOnlyOnceItsReadersLetGo) {
  ManualPacer pacer;
  std::vector<std::shared_ptr<const PixelBuffer>> frames;
  auto stream = OpenPaced(&pacer, kPixelFormat422YpCbCr8, &frames);
  ASSERT_TRUE(stream);
  auto painted = [](uint64_t index) {
    return CounterRows(
        *PaintTestPattern(kPixelFormat422YpCbCr8, {192, 144}, index));
  };
  pacer.Step();
  pacer.Step();
  ASSERT_EQ(frames.size(), 2u);
  const PixelBuffer* first = frames[0].get();
  // Both pictures are still held, so the pool had to make a second buffer.
  EXPECT_NE(frames[1].get(), first);
  EXPECT_EQ(CounterRows(*frames[0]), painted(0));
  EXPECT_EQ(CounterRows(*frames[1]), painted(1));

  // Dropping the picture puts its buffer on the pool's free list, and the next step takes it from
  // there: the same address with a new frame number. The second picture is still held and must
  // keep showing frame 1.
  frames[0].reset();
  pacer.Step();
  EXPECT_EQ(frames[2].get(), first);
  EXPECT_EQ(CounterRows(*frames[2]), painted(2));
  EXPECT_EQ(CounterRows(*frames[1]), painted(1));
  // Readers may outlive the camera.
  stream.reset();
  // The pool went with the stream, so these buffers are freed by their own deleters.
  frames.clear();
}

}  // namespace
}  // namespace avcapture
