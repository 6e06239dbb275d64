/*
 * Checks the older video records by writing them to a message and reading its bytes through a
 * second parser, so that nothing but the bytes links the two sides. Other cases write fields by
 * hand to show what a reader does with absent, mistyped or incomplete input. Several records are
 * filled before reading, since readers leave alone what the message does not mention.
 */
#include "components/video_parsers.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "components/message_parser.h"

namespace component {
namespace {

// Reads what |written| holds through a fresh view, as a receiver would.
template <typename Parser, typename Record>
bool ReadBack(const MessageParser& written, Record* record) {
  // `false` goes with messages made with a type; the typeless ones further down are opened with
  // `true`.
  MessageParser view(written.data(), static_cast<int>(written.size()), false);
  return Parser::Read(&view, record);
}

std::vector<uint8_t> Body(const MessageParser& msg) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(msg.data());
  // Skips the 8 bytes that stand before the first field of a message made with a type.
  return std::vector<uint8_t>(p + 8, p + msg.size());
}

TEST(VideoParsersTest, CapabilityList) {
  MessageParser msg(23);
  ASSERT_TRUE(VideoCapabilityListParser::Write(&msg, {0x6A706567, 24}));
  // Each code takes 12 bytes: the tag byte, seven zero bytes, then the word with its lowest byte
  // first, so 0x6A706567 appears as 67 65 70 6A.
  EXPECT_EQ(
      (std::vector<uint8_t>{1, 0, 0, 0, 0, 0, 0, 0, 0x67, 0x65, 0x70, 0x6A,
                            1, 0, 0, 0, 0, 0, 0, 0, 24,   0,    0,    0}),
      Body(msg));
  std::vector<unsigned int> codes;
  EXPECT_TRUE(ReadBack<VideoCapabilityListParser>(msg, &codes));
  EXPECT_EQ((std::vector<unsigned int>{0x6A706567, 24}), codes);

  MessageParser none(23);
  none.WriteUInt32(2, 1);
  // Needed because Read judges the whole list: the two codes from above would make it answer true.
  codes.clear();
  EXPECT_FALSE(ReadBack<VideoCapabilityListParser>(none, &codes));
}

TEST(VideoParsersTest, FrameRoundTripAndMissingData) {
  VideoFrameData frame;
  frame.width = 640;
  frame.height = 480;
  frame.key_frame = true;
  frame.format = 0x6A706567;
  // The -1 puts a byte with its top bit set among the data, and the negative flags below test the
  // trip through an unsigned word.
  frame.data = {1, 2, 3, -1, 5};
  frame.flags = -2;
  MessageParser msg(15);
  ASSERT_TRUE(VideoFrameDataParser::Write(&msg, frame));
  VideoFrameData read;
  ASSERT_TRUE(ReadBack<VideoFrameDataParser>(msg, &read));
  EXPECT_EQ(640u, read.width);
  EXPECT_EQ(480u, read.height);
  EXPECT_TRUE(read.key_frame);
  EXPECT_EQ(0x6A706567u, read.format);
  EXPECT_EQ(frame.data, read.data);
  EXPECT_EQ(-2, read.flags);

  // Without tag 5 the picture is still read, with no data.
  MessageParser no_data(15);
  no_data.WriteUInt32(1, 320);
  VideoFrameData partial;
  // The first read has no tag 5 and leaves this byte in place. The second read reuses the frame,
  // so the empty data at the end shows that the failed field cleared it.
  partial.data = {9};
  EXPECT_TRUE(ReadBack<VideoFrameDataParser>(no_data, &partial));
  EXPECT_EQ(320u, partial.width);
  EXPECT_EQ(0xFFFFFFFFu, partial.height);

  // A data field of the wrong kind leaves the data empty and ends reading.
  MessageParser bad_data(15);
  bad_data.WriteUInt32(5, 7);
  bad_data.WriteUInt32(1, 320);
  EXPECT_TRUE(ReadBack<VideoFrameDataParser>(bad_data, &partial));
  EXPECT_TRUE(partial.data.empty());
}

TEST(VideoParsersTest, TwoWordRecordsNeedBothWords) {
  MessageParser both(1);
  VideoSourceSelectParser::Write(&both, {3, 4});
  VideoSourceSelect select;
  EXPECT_TRUE(ReadBack<VideoSourceSelectParser>(both, &select));
  EXPECT_EQ(3u, select.first);
  EXPECT_EQ(4u, select.second);

  MessageParser one(1);
  // Only the second word is present, so the count is 1 and the record is refused.
  one.WriteUInt32(2, 288);
  VideoSourceResolution res;
  EXPECT_FALSE(ReadBack<VideoSourceResolutionParser>(one, &res));
}

TEST(VideoParsersTest, SourceInfoKeepsOnlyReadableCameras) {
  std::vector<VideoSourceCaps> cameras(3);
  cameras[0].name = "Back Camera";
  cameras[0].position = 0;
  cameras[0].resolutions = {{640, 480}, {1280, 720}};
  // No name and no resolution: unreadable, and reading stops there.
  cameras[1].position = 1;
  // Readable by itself. That the result holds one camera and not two shows that reading ends at
  // the unreadable one instead of skipping it.
  cameras[2].name = "Front Camera";
  cameras[2].resolutions = {{640, 480}};
  MessageParser msg(4);
  ASSERT_TRUE(VideoSourceInfoParser::Write(&msg, cameras));

  std::vector<VideoSourceCaps> read;
  ASSERT_TRUE(ReadBack<VideoSourceInfoParser>(msg, &read));
  ASSERT_EQ(1u, read.size());
  EXPECT_EQ("Back Camera", read[0].name);
  ASSERT_EQ(2u, read[0].resolutions.size());
  EXPECT_EQ(1280u, read[0].resolutions[1].width);
  EXPECT_EQ(720u, read[0].resolutions[1].height);
}

TEST(VideoParsersTest, CapsWithoutNameWriteNoNameField) {
  VideoSourceCaps caps;
  caps.position = 1;
  caps.resolutions = {{352, 288}};
  MessageParser msg;
  ASSERT_TRUE(VideoSourceCapsParser::Write(&msg, caps));
  MessageParser view(msg.data(), static_cast<int>(msg.size()), true);
  unsigned char first_tag = 0;
  ASSERT_TRUE(view.ReadTag(&first_tag));
  // The first field is the position, so no tag 1 was written for the empty name.
  EXPECT_EQ(2, first_tag);

  VideoSourceCaps read;
  read.name = "kept";
  // A second view is needed because ReadTag has already moved the first one past a tag.
  MessageParser again(msg.data(), static_cast<int>(msg.size()), true);
  ASSERT_TRUE(VideoSourceCapsParser::Read(&again, &read));
  EXPECT_EQ("kept", read.name);
  EXPECT_EQ(1u, read.position);
  ASSERT_EQ(1u, read.resolutions.size());
  EXPECT_EQ(352u, read.resolutions[0].width);
}

}  // namespace
}  // namespace component
