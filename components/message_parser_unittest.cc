/*
 * Pins the wire format with literal bytes, then checks reading through round trips and hand-built
 * bodies that must be refused. Most tests write into one parser and read through a second one
 * viewing its bytes, so the storage must live as long as the reader and the pointers it returned.
 */
#include "components/message_parser.h"

#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/values.h"

namespace component {
namespace {

std::vector<uint8_t> Bytes(const MessageParser& parser) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(parser.data());
  return std::vector<uint8_t>(p, p + parser.size());
}

// The payload after the header word (and the type word when |typed|).
std::vector<uint8_t> Body(const MessageParser& parser, bool typed) {
  std::vector<uint8_t> bytes = Bytes(parser);
  // Eight bytes cover the header word and the type word, four the header word alone.
  bytes.erase(bytes.begin(), bytes.begin() + (typed ? 8 : 4));
  return bytes;
}

// Lets expected bytes mix numeric words with readable text.
std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto& part : parts)
    out.insert(out.end(), part.begin(), part.end());
  return out;
}

std::vector<uint8_t> Text(const char* text) {
  // The terminating zero is left out, as strings travel with a length instead.
  return std::vector<uint8_t>(text, text + std::strlen(text));
}

TEST(MessageParserTest, TaggedFieldBytes) {
  MessageParser empty(7);
  // The header word holds the payload size, 4 for the type word alone, and both words are stored
  // low byte first.
  EXPECT_EQ((std::vector<uint8_t>{4, 0, 0, 0, 7, 0, 0, 0}), Bytes(empty));

  MessageParser word(1);
  ASSERT_TRUE(word.WriteUInt32(1, 0x6A706567));
  EXPECT_EQ(
      (std::vector<uint8_t>{1, 0, 0, 0, 0, 0, 0, 0, 0x67, 0x65, 0x70, 0x6A}),
      Body(word, true));

  // The final padding is not part of the message.
  MessageParser text(1);
  ASSERT_TRUE(text.WriteString(2, "abc"));
  // Header and type take 8 bytes, then tag, kind and length 4 each, and the text 3, which makes
  // 23.
  EXPECT_EQ(8u + 4 + 4 + 4 + 3, text.size());
}

TEST(MessageParserTest, ReadsTaggedFieldsAndSkipsUnknownOnes) {
  MessageParser writer(42);
  // The unknown fields come first, so a Skip that stopped at the wrong place would spoil every
  // field after them.
  writer.WriteUInt32(9, 5);          // unknown, kind 0
  writer.WriteString(8, "skipped");  // unknown, kind 1
  writer.WriteBool(1, true);
  writer.WriteString(2, "name");
  // The explicit length is needed because the data starts with a zero byte.
  writer.WriteData(3, "\0\1", 2);

  MessageParser reader(writer.data(), static_cast<int>(writer.size()), false);
  EXPECT_EQ(42u, reader.type());
  unsigned char tag;
  bool flag = false;
  std::string name;
  const char* data = nullptr;
  int length = 0;
  while (reader.ReadTag(&tag)) {
    bool ok = false;
    switch (tag) {
      case 1:
        ok = reader.ReadBool(&flag);
        break;
      case 2:
        ok = reader.ReadString(&name);
        break;
      case 3:
        ok = reader.ReadData(&data, &length);
        break;
      default:
        ok = reader.Skip();
    }
    // Stops at the first failure, since the cursor may then stand in the middle of a field.
    ASSERT_TRUE(ok) << int(tag);
  }
  EXPECT_TRUE(flag);
  EXPECT_EQ("name", name);
  ASSERT_EQ(2, length);
  EXPECT_EQ(0, std::memcmp(data, "\0\1", 2));
}

TEST(MessageParserTest, KindMismatchAndUnknownKindEndReading) {
  MessageParser writer(1);
  writer.WriteString(1, "abc");
  MessageParser reader(writer.data(), static_cast<int>(writer.size()), false);
  unsigned char tag;
  unsigned int word;
  ASSERT_TRUE(reader.ReadTag(&tag));
  // The tag is fine, but the kind byte says block where a word is demanded.
  EXPECT_FALSE(reader.ReadUInt32(&word));

  MessageParser odd(1);
  odd.WriteTag(5);
  // WriteTag emits a bare byte, which here lands where the kind is expected.
  odd.WriteTag(2);  // kind 2 cannot be skipped
  odd.WriteUInt32(1, 7);
  MessageParser odd_reader(odd.data(), static_cast<int>(odd.size()), false);
  ASSERT_TRUE(odd_reader.ReadTag(&tag));
  EXPECT_FALSE(odd_reader.Skip());
}

TEST(MessageParserTest, ShortTypedView) {
  // In turn: an empty payload, a two-byte payload too short for a type word, bytes too few for a
  // header, and nothing at all.
  const std::vector<uint8_t> cases[] = {
      {0, 0, 0, 0}, {2, 0, 0, 0, 1, 0}, {1, 0}, {}};
  for (const auto& bytes : cases) {
    std::unique_ptr<char[]> block(new char[bytes.size() + 1]);
    // An empty vector may have a null data pointer, which memcpy must not be given.
    if (!bytes.empty())
      std::memcpy(block.get(), bytes.data(), bytes.size());
    MessageParser reader(block.get(), static_cast<int>(bytes.size()), false);
    EXPECT_EQ(0u, reader.type());
    unsigned char tag;
    unsigned int word;
    // Only a complete field is ruled out, so the check holds whichever of the two reads fails.
    EXPECT_FALSE(reader.ReadTag(&tag) && reader.ReadUInt32(&word));
  }
}

TEST(MessageParserTest, EmbeddedMessage) {
  // The inner message has no type word; its header word travels inside the outer block.
  MessageParser inner;
  inner.WriteUInt32(1, 99);
  MessageParser outer(3);
  outer.WriteEmbedded(4, inner.data(), static_cast<int>(inner.size()));

  MessageParser reader(outer.data(), static_cast<int>(outer.size()), false);
  unsigned char tag;
  const char* data;
  int length;
  ASSERT_TRUE(reader.ReadTag(&tag));
  ASSERT_TRUE(reader.ReadEmbedded(&data, &length));
  // Opened as typeless, or the inner tag 1 would be taken for a type word.
  MessageParser embedded(data, length, true);
  unsigned int word = 0;
  ASSERT_TRUE(embedded.ReadTag(&tag));
  ASSERT_TRUE(embedded.ReadUInt32(&word));
  EXPECT_EQ(99u, word);
}

TEST(MessageParserTest, ValueBytes) {
  {
    MessageParser parser;
    parser.WriteValue(*std::unique_ptr<Value>(Value::CreateIntegerValue(5)));
    EXPECT_EQ((std::vector<uint8_t>{2, 0, 0, 0, 5, 0, 0, 0}),
              Body(parser, false));
  }
  {
    MessageParser parser;
    parser.WriteValue(DictionaryValue());
    // Two values in a row need no separator: an empty container is just its type and a zero count.
    parser.WriteValue(ListValue());
    EXPECT_EQ(
        (std::vector<uint8_t>{6, 0, 0, 0, 0, 0, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0}),
        Body(parser, false));
  }
  {
    DictionaryValue dict;
    dict.SetString("ProfileID", "lpcm-20ms-8kHz");
    MessageParser parser;
    ASSERT_TRUE(parser.WriteDictionaryValue(dict));
    // The nine-byte key gets three padding bytes before the next word. The 14-byte text (0x0E)
    // ends the message, so its padding is not counted.
    EXPECT_EQ(Concat({{6, 0, 0, 0, 1, 0, 0, 0, 9, 0, 0, 0},
                      Text("ProfileID"),
                      {0, 0, 0, 4, 0, 0, 0, 0x0E, 0, 0, 0},
                      Text("lpcm-20ms-8kHz")}),
              Body(parser, false));
  }
  {
    // Keys go out in byte order whatever the insertion order.
    DictionaryValue dict;
    dict.SetInteger("b", 2);
    dict.SetInteger("a", 1);
    MessageParser parser;
    parser.WriteValue(dict);
    const std::vector<uint8_t> body = Body(parser, false);
    // Type, count and key length take four bytes each, so offset 12 is the first byte of the first
    // key.
    EXPECT_EQ('a', body[12]);
  }
  {
    MessageParser parser;
    EXPECT_FALSE(
        parser.WriteValue(*std::unique_ptr<Value>(Value::CreateNullValue())));
  }
}

TEST(MessageParserTest, ValueRoundTrip) {
  DictionaryValue dict;
  dict.SetBoolean("Flag", true);
  dict.SetInteger("Int", -7);
  // Needs the full 64 bits, so a value cut to 32 would be noticed.
  dict.SetInt64("Big", std::numeric_limits<int64_t>::min() + 3);
  // This sum is not exactly the double 0.3, so any rounding on the way would break the equality.
  dict.SetReal("Real", 0.1 + 0.2);
  dict.SetString("Text", "h\xC3\xA9llo");
  dict.Set("Blob", BinaryValue::CreateWithCopiedBuffer("\0\1\2", 3));
  auto* list = new ListValue;
  list->Append(Value::CreateIntegerValue(1));
  list->Append(new DictionaryValue);
  // The dictionary takes over the list, which already owns its children.
  dict.Set("List", list);
  // The dotted path creates dictionaries within dictionaries, so nesting is covered as well.
  dict.SetInteger("Nested.Deeper.Value", 3);

  MessageParser writer(56001);
  ASSERT_TRUE(writer.WriteDictionaryValue(dict));
  // A tagged field right behind the tree shows that reading the tree stops exactly at its end.
  ASSERT_TRUE(writer.WriteData(0, "media", 5));

  MessageParser reader(writer.data(), static_cast<int>(writer.size()), false);
  std::unique_ptr<DictionaryValue> read(reader.ReadDictionaryValue());
  ASSERT_NE(nullptr, read);
  EXPECT_TRUE(read->Equals(&dict));
  unsigned char tag;
  const char* data;
  int length;
  ASSERT_TRUE(reader.ReadTag(&tag));
  ASSERT_TRUE(reader.ReadData(&data, &length));
  EXPECT_EQ("media", std::string(data, length));
}

// A hand-built message body after a typeless header.
std::unique_ptr<MessageParser> Raw(std::vector<uint8_t>* storage,
                                   const std::vector<uint8_t>& body) {
  // Reserves the header word, which then receives the body size. The parser views this storage
  // without copying, so the caller has to keep it alive and unchanged.
  storage->assign(4, 0);
  const uint32_t size = static_cast<uint32_t>(body.size());
  std::memcpy(storage->data(), &size, 4);
  storage->insert(storage->end(), body.begin(), body.end());
  return std::make_unique<MessageParser>(
      reinterpret_cast<const char*>(storage->data()),
      static_cast<int>(storage->size()), true);
}

TEST(MessageParserTest, UnreadableValues) {
  std::vector<uint8_t> nested;
  // Builds 33 nested lists of one element each, one more than allowed, around a final integer.
  for (int i = 0; i < MessageParser::kMaxValueDepth + 1; ++i)
    nested.insert(nested.end(), {7, 0, 0, 0, 1, 0, 0, 0});
  nested.insert(nested.end(), {2, 0, 0, 0, 1, 0, 0, 0});

  // Each body fails at its own point: an unknown type, null, a missing third child, a first key
  // that is not there, the depth limit, and four bytes where a real needs eight.
  const struct {
    const char* name;
    std::vector<uint8_t> body;
  } cases[] = {
      {"type 9", {9, 0, 0, 0, 0, 0, 0, 0}},
      {"type 0", {0, 0, 0, 0}},
      {"list of 3 holding 2", {7, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0,
                               1, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0}},
      {"huge count", {6, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"too deep", nested},
      {"short real", {3, 0, 0, 0, 1, 2, 3, 4}},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> storage;
    auto parser = Raw(&storage, c.body);
    Value* value = nullptr;
    EXPECT_FALSE(parser->ReadValue(&value)) << c.name;
    // A failed read hands nothing over, so there is nothing to delete here.
    EXPECT_EQ(nullptr, value) << c.name;
  }

  // Exactly at the limit still reads.
  std::vector<uint8_t> at_limit;
  // The innermost of these 32 lists sits at depth 32, which is still accepted, and the integer
  // inside adds no level.
  for (int i = 0; i < MessageParser::kMaxValueDepth; ++i)
    at_limit.insert(at_limit.end(), {7, 0, 0, 0, 1, 0, 0, 0});
  at_limit.insert(at_limit.end(), {2, 0, 0, 0, 1, 0, 0, 0});
  std::vector<uint8_t> storage;
  auto parser = Raw(&storage, at_limit);
  Value* value = nullptr;
  EXPECT_TRUE(parser->ReadValue(&value));
  // Deleting the outermost list frees the whole chain.
  delete value;
}

}  // namespace
}  // namespace component
