/*
 * Checks the WAV reader on images built in memory and the writer on real files. WavImage strings
 * chunks together, well formed or not, and the tables pair each image with the samples or the
 * exact error text that ParseWav must give. The writer's test reads its file back through
 * ReadWavFile while the writer still has it open, so both halves are held to the same layout.
 */
#include "components/audio/wav_file.h"

#include <cstring>
#include <string>
#include <vector>

#include "base/test/scoped_test_dir.h"
#include "gtest/gtest.h"

namespace component {
namespace {

// Little-endian bytes of a chunk list after the RIFF/WAVE header.
class WavImage {
 public:
  // Writes |stated_size| as given and adds no padding, so an image can claim more bytes than it
  // holds.
  WavImage& Chunk(const char id[5],
                  const std::vector<uint8>& body,
                  uint32 stated_size) {
    bytes_.insert(bytes_.end(), id, id + 4);
    Put32(stated_size);
    bytes_.insert(bytes_.end(), body.begin(), body.end());
    return *this;
  }
  // The well-formed variant: the true size, and a padding byte after an odd body that the size
  // does not count.
  WavImage& Chunk(const char id[5], const std::vector<uint8>& body) {
    Chunk(id, body, static_cast<uint32>(body.size()));
    if (body.size() & 1)
      bytes_.push_back(0);
    return *this;
  }
  // Lays out the six fields in file order, each in its own width, low byte first. The block size
  // is derived, so 2 channels of 16 bits give 4. The values are not checked, which lets the
  // refusal cases ask for 0 channels or 8 bits.
  WavImage& Format(uint16 tag, uint16 channels, uint32 rate, uint16 bits) {
    std::vector<uint8> f(16);
    const uint16 align = static_cast<uint16>(channels * bits / 8);
    const uint32 fields[] = {tag, channels, rate, rate * align, align, bits};
    const int widths[] = {2, 2, 4, 4, 2, 2};
    size_t at = 0;
    for (int i = 0; i < 6; ++i) {
      for (int b = 0; b < widths[i]; ++b)
        f[at++] = static_cast<uint8>(fields[i] >> (8 * b));
    }
    if (tag == 0xfffe) {
      // The bytes added are zero except the two set below: the length of the extension (22, which
      // with its own two bytes fills 16 to 40) and the real format at offset 24, where ParseWav
      // looks for it.
      f.resize(40);
      f[16] = 22;
      f[24] = 1;  // the sub-format: PCM
    }
    return Chunk("fmt ", f);
  }
  std::vector<uint8> Bytes() const {
    // The RIFF size stays zero; ParseWav does not read it.
    std::vector<uint8> out = {'R', 'I', 'F', 'F', 0,   0,
                              0,   0,   'W', 'A', 'V', 'E'};
    out.insert(out.end(), bytes_.begin(), bytes_.end());
    return out;
  }

 private:
  void Put32(uint32 v) {
    for (int b = 0; b < 4; ++b)
      bytes_.push_back(static_cast<uint8>(v >> (8 * b)));
  }
  std::vector<uint8> bytes_;
};

// Reads as 1, 2, -1, -32768: four mono frames or two stereo ones. The last two show that the sign
// survives.
const std::vector<uint8> kFourSamples = {1, 0, 2, 0, 0xff, 0xff, 0x00, 0x80};

TEST(WavFileTest, ParsesPcmLayouts) {
  // The three-byte LIST chunk takes four bytes in the image, so the format after it is found only
  // if the padding is skipped too. In the case with the size 0xffffffff, five bytes are present:
  // two samples and one byte left over.
  const struct {
    const char* name;
    std::vector<uint8> image;
    uint32 rate;
    uint32 channels;
    std::vector<int16> samples;
  } kCases[] = {
      {"mono",
       WavImage().Format(1, 1, 8000, 16).Chunk("data", kFourSamples).Bytes(),
       8000,
       1,
       {1, 2, -1, -32768}},
      {"stereo, unknown chunk with odd size skipped",
       WavImage()
           .Chunk("LIST", {1, 2, 3})
           .Format(1, 2, 48000, 16)
           .Chunk("data", kFourSamples)
           .Bytes(),
       48000,
       2,
       {1, 2, -1, -32768}},
      {"extensible",
       WavImage()
           .Format(0xfffe, 1, 16000, 16)
           .Chunk("data", kFourSamples)
           .Bytes(),
       16000,
       1,
       {1, 2, -1, -32768}},
      {"data size past the end, half frame dropped",
       WavImage()
           .Format(1, 1, 8000, 16)
           .Chunk("data", {1, 0, 2, 0, 3}, 0xffffffff)
           .Bytes(),
       8000,
       1,
       {1, 2}},
      {"empty data chunk",
       WavImage().Format(1, 1, 8000, 16).Chunk("data", {}).Bytes(),
       8000,
       1,
       {}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    WavAudio audio;
    std::string error;
    ASSERT_TRUE(ParseWav(c.image.data(), c.image.size(), &audio, &error))
        << error;
    EXPECT_EQ(c.rate, audio.sample_rate);
    EXPECT_EQ(c.channels, audio.channels);
    EXPECT_EQ(c.samples, audio.samples);
  }
}

TEST(WavFileTest, RefusesWhatIsNot16BitPcm) {
  // A bare 12-byte header, wrong only in its first letter.
  std::vector<uint8> not_riff = WavImage().Bytes();
  not_riff[0] = 'X';
  // The format is judged as soon as its chunk is met, so the cases with a bad format need no data
  // chunk. The last two run off the end of the chunk list and differ only in whether a format was
  // seen.
  const struct {
    const char* name;
    std::vector<uint8> image;
    const char* error;
  } kCases[] = {
      {"empty", {}, "not a RIFF/WAVE file"},
      {"not RIFF", not_riff, "not a RIFF/WAVE file"},
      {"8-bit", WavImage().Format(1, 1, 8000, 8).Bytes(),
       "only 16-bit linear PCM is supported"},
      {"float", WavImage().Format(3, 1, 8000, 16).Bytes(),
       "only 16-bit linear PCM is supported"},
      {"no channels", WavImage().Format(1, 0, 8000, 16).Bytes(),
       "only 16-bit linear PCM is supported"},
      {"short format", WavImage().Chunk("fmt ", {1, 0}).Bytes(),
       "format chunk too short"},
      {"data first", WavImage().Chunk("data", kFourSamples).Bytes(),
       "data chunk before the format chunk"},
      {"no data", WavImage().Format(1, 1, 8000, 16).Bytes(), "no data chunk"},
      {"nothing", WavImage().Chunk("LIST", {}).Bytes(), "no format chunk"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    WavAudio audio;
    // A mark that must still be there after the failure, to show that |audio| was not touched.
    audio.sample_rate = 7;
    std::string error;
    EXPECT_FALSE(ParseWav(c.image.data(), c.image.size(), &audio, &error));
    EXPECT_EQ(c.error, error);
    EXPECT_EQ(7u, audio.sample_rate);
  }
}

TEST(WavFileTest, WrittenFileReadsBackAfterEveryBlock) {
  base::test::ScopedTestDir dir;
  ASSERT_FALSE(dir.path().empty());
  const std::string path = dir.path() + "/out.wav";
  WavWriter writer;
  ASSERT_TRUE(writer.Open(path, 8000, 2));
  std::vector<int16> expected;
  for (int block = 0; block < 3; ++block) {
    // Two stereo frames. The block number makes each block different, so one written at the wrong
    // offset would show.
    const int16 frames[] = {static_cast<int16>(block), -1, 300, -32768};
    ASSERT_TRUE(writer.Append(frames, 2));
    expected.insert(expected.end(), frames, frames + 4);
    WavAudio audio;
    std::string error;
    ASSERT_TRUE(ReadWavFile(path, &audio, &error)) << error;
    EXPECT_EQ(8000u, audio.sample_rate);
    EXPECT_EQ(2u, audio.channels);
    EXPECT_EQ(expected, audio.samples);
  }
  writer.Close();
  // The samples are valid, so only the closed file can make this fail.
  EXPECT_FALSE(writer.Append(expected.data(), 1));
}

TEST(WavFileTest, ReportsFilesThatCannotBeUsed) {
  base::test::ScopedTestDir dir;
  ASSERT_FALSE(dir.path().empty());
  WavAudio audio;
  std::string error;
  EXPECT_FALSE(ReadWavFile(dir.path() + "/missing.wav", &audio, &error));
  EXPECT_EQ("cannot open " + dir.path() + "/missing.wav", error);
  WavWriter writer;
  // Open creates the file but no folders on the way to it.
  EXPECT_FALSE(writer.Open(dir.path() + "/no/such/folder.wav", 8000, 1));
  // Refused for its zero channels, before the file is created.
  EXPECT_FALSE(writer.Open(dir.path() + "/zero.wav", 8000, 0));
}

}  // namespace
}  // namespace component
