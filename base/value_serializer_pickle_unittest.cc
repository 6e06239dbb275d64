#include "base/value_serializer_pickle.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

std::unique_ptr<Value> RoundTrip(const Value& value) {
  ValueSerializerPickle writer;
  EXPECT_TRUE(writer.Serialize(value));
  const Pickle& pickle = writer.pickle();
  ValueSerializerPickle reader(static_cast<const char*>(pickle.data()),
                               static_cast<int>(pickle.size()));
  return std::unique_ptr<Value>(reader.Deserialize(nullptr, nullptr));
}

TEST(ValueSerializerPickleTest, RoundTripOfANestedTree) {
  DictionaryValue dict;
  dict.SetBoolean("1", true);
  dict.SetInteger("10", -3);
  dict.SetReal("2", 0.1);
  dict.SetString("3", "text");
  dict.Set("4", BinaryValue::CreateWithCopiedBuffer("\0\1", 2));
  auto* list = new ListValue;
  list->Append(Value::CreateIntegerValue(7));
  auto* inner = new DictionaryValue;
  inner->SetString("255", "last key");
  list->Append(inner);
  dict.Set("0", list);
  std::unique_ptr<Value> read = RoundTrip(dict);
  ASSERT_NE(nullptr, read);
  EXPECT_TRUE(read->Equals(&dict));
}

TEST(ValueSerializerPickleTest, KeysAreOneByte) {
  DictionaryValue dict;
  dict.SetInteger("10", 2);
  dict.SetInteger("1", 1);
  ValueSerializerPickle writer;
  ASSERT_TRUE(writer.Serialize(dict));
  // Tag 6, count 2, then key 1 (one padded byte) before key 10.
  const uint8_t* bytes = static_cast<const uint8_t*>(writer.pickle().data());
  const std::vector<uint8_t> payload(bytes + 4, bytes + 4 + 12);
  EXPECT_EQ((std::vector<uint8_t>{6, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0}),
            payload);
}

TEST(ValueSerializerPickleTest, UnwritableTrees) {
  const char* bad_keys[] = {"name", "256", "-1", "007", ""};
  for (const char* key : bad_keys) {
    DictionaryValue dict;
    dict.SetInteger(key, 1);
    ValueSerializerPickle writer;
    EXPECT_FALSE(writer.Serialize(dict)) << key;
    // Only the tag and count precede the failed entry.
    EXPECT_EQ(8u, writer.pickle().payload_size()) << key;
  }
  for (Value* value : {Value::CreateNullValue(), Value::CreateInt64Value(1)}) {
    std::unique_ptr<ListValue> list(new ListValue);
    list->Append(value);
    ValueSerializerPickle writer;
    EXPECT_FALSE(writer.Serialize(*list));
  }
}

TEST(ValueSerializerPickleTest, UnreadableStreams) {
  ListValue list;
  list.Append(Value::CreateIntegerValue(1));
  list.Append(Value::CreateIntegerValue(2));
  ValueSerializerPickle writer;
  ASSERT_TRUE(writer.Serialize(list));
  const Pickle& pickle = writer.pickle();
  // Claim one byte less of payload: the stream ends inside the list.
  std::vector<char> cut(
      static_cast<const char*>(pickle.data()),
      static_cast<const char*>(pickle.data()) + pickle.size() - 4);
  const uint32_t size = static_cast<uint32_t>(cut.size() - 4);
  std::memcpy(cut.data(), &size, 4);
  ValueSerializerPickle reader(cut.data(), static_cast<int>(cut.size()));
  EXPECT_EQ(nullptr, reader.Deserialize(nullptr, nullptr));

  // A boolean body of 2 reads as true.
  Pickle two;
  const uint8_t tag = 1;
  two.WriteBytes(&tag, 1);
  two.WriteInt(2);
  ValueSerializerPickle bool_reader(static_cast<const char*>(two.data()),
                                    static_cast<int>(two.size()));
  std::unique_ptr<Value> value(bool_reader.Deserialize(nullptr, nullptr));
  bool b = false;
  ASSERT_NE(nullptr, value);
  EXPECT_TRUE(value->GetAsBoolean(&b));
  EXPECT_TRUE(b);
}

}  // namespace
