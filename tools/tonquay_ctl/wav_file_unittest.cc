/*
 * Checks the WAV reader in two ways: on a file made by component::WavWriter, and on small files
 * put together in memory from chunks, some of which must be refused with a reason.
 */
#include "tools/tonquay_ctl/wav_file.h"

#include <string>

#include "base/test/scoped_test_dir.h"
#include "components/audio/wav_file.h"
#include "gtest/gtest.h"

namespace tonquay_ctl {
namespace {

std::vector<uint8_t> Bytes(const std::string& text) {
  return {text.begin(), text.end()};
}

// The samples include both ends of the 16-bit range and -1, so a mistake in sign or byte order
// would show.
TEST(WavFileTest, WrittenSamplesReadBack) {
  base::test::ScopedTestDir dir;
  std::string path = dir.path() + "/tone.wav";
  const std::vector<int16_t> samples = {-32768, 32767, -1, 0, 1, 1234};
  component::WavWriter writer;
  ASSERT_TRUE(writer.Open(path, kWavSampleRate, 1));
  ASSERT_TRUE(writer.Append(samples.data(), samples.size()));
  writer.Close();
  std::string error;
  std::vector<int16_t> read;
  ASSERT_TRUE(ReadWavFile(path, &read, &error)) << error;
  EXPECT_EQ(read, samples);
}

TEST(WavFileTest, SkipsOtherChunksAndRefusesWhatItCannotPlay) {
  // fmt: PCM, mono, 48000 Hz, 96000 bytes/s, align 2, 16 bits.
  const std::string kFormat(
      "fmt \x10\0\0\0\x01\0\x01\0\x80\xbb\0\0"
      "\0\x77\x01\0\x02\0\x10\0",
      24);
  // Two little-endian samples, 1 and -1. The lengths are passed because the text holds zero bytes.
  const std::string kData("data\x04\0\0\0\x01\0\xff\xff", 12);
  // Its size of 3 leaves out the padding byte, so the reader must step over 4 bytes to find the
  // next chunk.
  const std::string kOdd("LIST\x03\0\0\0abc\0", 12);
  // The cut data chunk promises 4 bytes and has 2. The last case replaces byte 10, the low byte of
  // the channel count.
  const struct {
    std::string file;
    bool ok;
  } kCases[] = {
      {std::string("RIFF\0\0\0\0WAVE", 12) + kOdd + kFormat + kData, true},
      {std::string("RIFF\0\0\0\0WAVE", 12) + kFormat + kData, true},
      {"RIFX", false},
      {std::string("RIFF\0\0\0\0WAVE", 12) + kData, false},
      {std::string("RIFF\0\0\0\0WAVE", 12) + kFormat, false},
      {std::string("RIFF\0\0\0\0WAVE", 12) + kFormat + kData.substr(0, 10),
       false},
      {std::string("RIFF\0\0\0\0WAVE", 12) + kFormat.substr(0, 10) + "\x02" +
           kFormat.substr(11) + kData,
       false},  // stereo
  };
  for (const auto& c : kCases) {
    std::vector<uint8_t> bytes = Bytes(c.file);
    std::vector<int16_t> samples;
    std::string error;
    EXPECT_EQ(ParseWav(bytes.data(), bytes.size(), &samples, &error), c.ok)
        << error;
    if (c.ok)
      EXPECT_EQ(samples, (std::vector<int16_t>{1, -1}));
    else
      EXPECT_FALSE(error.empty());
  }
}

}  // namespace
}  // namespace tonquay_ctl
