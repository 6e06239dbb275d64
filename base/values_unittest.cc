/*
 * Pins down how value trees behave at their edges: which getter answers for which type, how dotted
 * and literal dictionary keys differ, and who owns an element that a list accepts or refuses. Each
 * test builds its own trees, so the order of the tests does not matter. Pointers filled in by Get
 * and GetDictionary are only borrowed from the container. Within a test, later checks often depend
 * on earlier edits to the same container.
 */
#include "base/values.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using ValuePtr = std::unique_ptr<Value>;

TEST(ValuesTest, GettersAreStrict) {
  const ValuePtr values[] = {
      ValuePtr(Value::CreateNullValue()),
      ValuePtr(Value::CreateBooleanValue(true)),
      ValuePtr(Value::CreateIntegerValue(3)),
      ValuePtr(Value::CreateRealValue(2.5)),
      ValuePtr(Value::CreateStringValue(std::string("text"))),
      ValuePtr(Value::CreateInt64Value(-1)),
  };
  // Which getter answers for which value, in the order above.
  const struct {
    bool boolean, integer, int64, real, string;
  } expected[] = {
      {false, false, false, false, false}, {true, false, false, false, false},
      {false, true, false, false, false},  {false, false, false, true, false},
      {false, false, false, false, true},  {false, false, true, false, false},
  };
  for (size_t i = 0; i < std::size(values); ++i) {
    const Value& v = *values[i];
    EXPECT_EQ(expected[i].boolean, v.GetAsBoolean(nullptr)) << i;
    EXPECT_EQ(expected[i].integer, v.GetAsInteger(nullptr)) << i;
    EXPECT_EQ(expected[i].int64, v.GetAsInt64(nullptr)) << i;
    EXPECT_EQ(expected[i].real, v.GetAsReal(nullptr)) << i;
    // The cast picks an overload; a bare nullptr would fit both the std::string and the string16
    // form and not compile.
    EXPECT_EQ(expected[i].string,
              v.GetAsString(static_cast<std::string*>(nullptr)))
        << i;
    // Every value equals its deep copy and nothing equals null.
    ValuePtr copy(v.DeepCopy());
    EXPECT_TRUE(v.Equals(copy.get())) << i;
    EXPECT_FALSE(v.Equals(nullptr)) << i;
    // The six values all differ in type, so each may equal itself alone.
    for (size_t j = 0; j < std::size(values); ++j)
      EXPECT_EQ(i == j, v.Equals(values[j].get())) << i << " vs " << j;
  }
  int64_t big = 0;
  ValuePtr copy(values[5]->DeepCopy());
  ASSERT_TRUE(copy->GetAsInt64(&big));
  EXPECT_EQ(-1, big);
}

TEST(ValuesTest, StringsConvert) {
  // U+00E9 lies beyond ASCII and becomes the two bytes C3 A9 in UTF-8, so copying code units one
  // for one would fail here.
  const string16 wide = {'h', 0xE9};
  ValuePtr value(Value::CreateStringValue(wide));
  std::string utf8;
  ASSERT_TRUE(value->GetAsString(&utf8));
  EXPECT_EQ("h\xC3\xA9", utf8);
  string16 back;
  ASSERT_TRUE(value->GetAsString(&back));
  EXPECT_EQ(wide, back);
}

TEST(ValuesTest, BinaryValues) {
  EXPECT_EQ(nullptr, BinaryValue::Create(nullptr, 3));
  EXPECT_EQ(nullptr, BinaryValue::CreateWithCopiedBuffer(nullptr, 3));
  std::unique_ptr<BinaryValue> a(BinaryValue::CreateWithCopiedBuffer("ab", 2));
  std::unique_ptr<BinaryValue> b(BinaryValue::CreateWithCopiedBuffer("ac", 2));
  ValuePtr c(a->DeepCopy());
  EXPECT_FALSE(a->Equals(b.get()));
  EXPECT_TRUE(a->Equals(c.get()));
}

TEST(ValuesTest, DottedAndLiteralKeys) {
  DictionaryValue dict;
  dict.SetWithoutPathExpansion("a.b", Value::CreateIntegerValue(1));
  EXPECT_TRUE(dict.HasKey("a.b"));
  EXPECT_FALSE(dict.HasKey("a"));

  dict.SetInteger("x.y", 2);
  DictionaryValue* x = nullptr;
  ASSERT_TRUE(dict.GetDictionary("x", &x));
  int y = 0;
  EXPECT_TRUE(x->GetInteger("y", &y));
  EXPECT_EQ(2, y);

  dict.SetString("s", "not a dictionary");
  EXPECT_FALSE(dict.Get("s.t", nullptr));
  // Setting through it replaces the string by a dictionary.
  dict.SetInteger("s.t", 3);
  EXPECT_TRUE(dict.GetInteger("s.t", &y));

  std::string ascii;
  dict.SetString("plain", "abc");
  dict.SetString("fancy", "\xC3\xA9");
  EXPECT_TRUE(dict.GetStringASCII("plain", &ascii));
  EXPECT_FALSE(dict.GetStringASCII("fancy", &ascii));

  Value* removed = nullptr;
  ASSERT_TRUE(dict.Remove("x.y", &removed));
  delete removed;
  EXPECT_FALSE(dict.Get("x.y", nullptr));
  EXPECT_FALSE(dict.Remove("x.y", nullptr));
}

TEST(ValuesTest, KeyOrderIsByteOrder) {
  DictionaryValue dict;
  // Upper-case letters have smaller byte values than lower-case ones, so "flags" (0x66) sorts
  // after "KeyFrame" (0x4B) although F precedes K in the alphabet.
  for (const char* key : {"KeyFrame", "Flags", "ImageHeight", "flags"})
    dict.SetBoolean(key, true);
  std::vector<std::string> keys;
  for (const auto& entry : dict.entries())
    keys.push_back(entry.first);
  EXPECT_EQ(
      (std::vector<std::string>{"Flags", "ImageHeight", "KeyFrame", "flags"}),
      keys);
}

TEST(ValuesTest, Lists) {
  ListValue list;
  // Setting index 3 of an empty list fills 0 to 2 with nulls, which gives four elements.
  ASSERT_TRUE(list.Set(3, Value::CreateIntegerValue(9)));
  ASSERT_EQ(4u, list.GetSize());
  Value* first = nullptr;
  ASSERT_TRUE(list.Get(0, &first));
  EXPECT_TRUE(first->IsType(Value::TYPE_NULL));
  EXPECT_FALSE(list.Set(0, nullptr));

  // An equal 9 already sits at index 3, so the list refuses this one and the test must delete it.
  Value* nine = Value::CreateIntegerValue(9);
  EXPECT_FALSE(list.AppendIfNotPresent(nine));
  EXPECT_EQ(4u, list.GetSize());
  delete nine;
  EXPECT_TRUE(list.AppendIfNotPresent(Value::CreateIntegerValue(10)));

  // The list holds five elements here, so index 10 is refused; the smart pointer still owns the
  // value and frees it.
  ValuePtr refused(Value::CreateNullValue());
  EXPECT_FALSE(list.Insert(10, refused.get()));
  EXPECT_TRUE(list.Insert(0, Value::CreateStringValue(std::string("head"))));
  std::string head;
  EXPECT_TRUE(list.GetString(0, &head));

  // Inserting the head moved the 9 from index 3 to 4. Once it is gone, the same search gives -1.
  EXPECT_EQ(4, list.Remove(*ValuePtr(Value::CreateIntegerValue(9))));
  EXPECT_EQ(-1, list.Remove(*ValuePtr(Value::CreateIntegerValue(9))));
  EXPECT_FALSE(list.Remove(100, nullptr));
}

TEST(ValuesTest, MergeAndPruneAndDiffer) {
  DictionaryValue base;
  base.SetInteger("a.x", 1);
  base.SetInteger("a.y", 2);
  base.SetInteger("b", 3);
  DictionaryValue overlay;
  overlay.SetInteger("a.y", 20);
  overlay.SetInteger("a.z", 30);
  overlay.SetString("b", "three");
  // Only "a" is a dictionary on both sides, so its x survives while y is overwritten and z added;
  // "b" changes from integer to string.
  base.MergeDictionary(&overlay);
  int n = 0;
  EXPECT_TRUE(base.GetInteger("a.x", &n));
  EXPECT_EQ(1, n);
  EXPECT_TRUE(base.GetInteger("a.y", &n));
  EXPECT_EQ(20, n);
  EXPECT_TRUE(base.GetInteger("a.z", &n));
  EXPECT_TRUE(base.GetString("b", static_cast<std::string*>(nullptr)));

  DictionaryValue sparse;
  sparse.Set("a", new DictionaryValue);
  sparse.Set("b", new ListValue);
  sparse.SetInteger("c", 1);
  // Dictionary "d" will not be empty itself, but its only child is an empty list; it must vanish
  // once that child is dropped, leaving "c" alone.
  sparse.SetWithoutPathExpansion("d", new DictionaryValue);
  static_cast<DictionaryValue*>([&] {
    Value* d;
    sparse.Get("d", &d);
    return d;
  }())
      ->Set("e", new ListValue);
  std::unique_ptr<DictionaryValue> pruned(
      sparse.DeepCopyWithoutEmptyChildren());
  EXPECT_EQ(1u, pruned->size());
  EXPECT_TRUE(pruned->HasKey("c"));

  DictionaryValue left;
  left.SetInteger("same", 1);
  left.SetInteger("changed", 1);
  left.SetInteger("only_left", 1);
  left.SetInteger("sub.same", 1);
  left.SetInteger("sub.changed", 1);
  left.Set("empty", new DictionaryValue);
  DictionaryValue right;
  right.SetInteger("same", 1);
  right.SetInteger("changed", 2);
  right.SetInteger("sub.same", 1);
  right.SetInteger("sub.changed", 2);
  right.SetInteger("only_right.deep", 1);
  // The stale entry must be gone afterwards: the result replaces the vector's contents instead of
  // adding to them.
  std::vector<std::string> paths = {"stale"};
  left.GetDifferingPaths(&right, &paths);
  // A differing child also lists its parent, so "sub" precedes "sub.changed". The empty dictionary
  // found only on the left adds no path.
  EXPECT_EQ((std::vector<std::string>{"changed", "only_left", "only_right",
                                      "only_right.deep", "sub", "sub.changed"}),
            paths);
}

}  // namespace
