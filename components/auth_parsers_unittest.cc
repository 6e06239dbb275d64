/*
 * Checks the authorisation fields at the level of single tags, and checks the result reader side
 * by side with the action channel's record time reader. A message is written into one parser and
 * read through a second parser that views the first one's bytes, so the writer has to stay alive
 * while the view is used.
 */
#include "components/auth_parsers.h"

#include <gtest/gtest.h>

#include "components/action_parsers.h"
#include "components/message_parser.h"

namespace component {
namespace {

TEST(AuthParsersTest, RequestRoundTripInWireOrder) {
  AuthData data;
  data.uid = "0123-4567";
  data.name = "Phone";
  MessageParser msg(1);
  ASSERT_TRUE(AuthRequestParser::Write(&msg, data));
  // Opening the view as typed consumes the type word, so the first ReadTag lands on the UID's tag.
  MessageParser view(msg.data(), static_cast<int>(msg.size()), false);
  unsigned char tag = 0;
  std::string text;
  ASSERT_TRUE(view.ReadTag(&tag));
  EXPECT_EQ(1, tag);
  ASSERT_TRUE(view.ReadString(&text));
  EXPECT_EQ("0123-4567", text);

  // A repeated tag counts twice.
  MessageParser twice(1);
  twice.WriteString(2, "a");
  twice.WriteString(2, "b");
  MessageParser twice_view(twice.data(), static_cast<int>(twice.size()), false);
  AuthData read;
  EXPECT_TRUE(AuthRequestParser::Read(&twice_view, &read));
  EXPECT_EQ("b", read.name);
  // Two fields satisfy the reader's count although neither carried the UID.
  EXPECT_EQ("", read.uid);
}

// The result and the record time are one word under tag 1.
TEST(AuthParsersTest, OneWordFields) {
  enum Form { kWritten, kOtherTag, kString };
  struct Case {
    Form form;
    bool read;
  } cases[] = {{kWritten, true}, {kOtherTag, false}, {kString, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.form);
    MessageParser auth(2);
    MessageParser action(4);
    if (c.form == kWritten) {
      AuthResponseParser::Write(&auth, 77);
      ActionSyncRecordTimeParser::Write(&action, 77);
    } else {
      // Tag 2 misses the expected tag; a string under tag 1 has the right tag but fails the word
      // reader's kind check.
      for (MessageParser* msg : {&auth, &action}) {
        if (c.form == kOtherTag)
          msg->WriteUInt32(2, 77);
        else
          msg->WriteString(1, "77");
      }
    }
    unsigned int result = 0;
    unsigned int milliseconds = 0;
    MessageParser auth_view(auth.data(), static_cast<int>(auth.size()), false);
    MessageParser action_view(action.data(), static_cast<int>(action.size()),
                              false);
    EXPECT_EQ(c.read, AuthResponseParser::Read(&auth_view, &result));
    EXPECT_EQ(c.read,
              ActionSyncRecordTimeParser::Read(&action_view, &milliseconds));
    if (c.read) {
      EXPECT_EQ(77u, result);
      EXPECT_EQ(77u, milliseconds);
    }
  }
}

}  // namespace
}  // namespace component
