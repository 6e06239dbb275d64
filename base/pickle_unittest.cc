/*
 * Pins down the exact bytes, growth steps and failure behavior of Pickle. Each test builds its own
 * pickles, and whole blocks are compared through Bytes, so a wrong header, length word or inner
 * padding shows up as a difference. Expected sizes follow from 4-byte alignment, with the padding
 * of the last item left out.
 */
#include "base/pickle.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Takes size() bytes, so the padding after the last item is not part of the comparison. The pickle
// must have a block.
std::vector<uint8_t> Bytes(const Pickle& pickle) {
  const uint8_t* p = static_cast<const uint8_t*>(pickle.data());
  return std::vector<uint8_t>(p, p + pickle.size());
}

TEST(PickleTest, NewPickleAndPadding) {
  Pickle pickle;
  EXPECT_EQ(4u, pickle.size());
  EXPECT_EQ(64u, pickle.capacity());
  EXPECT_EQ(0u, pickle.payload_size());

  ASSERT_TRUE(pickle.WriteString("hello"));
  // Four bytes of length and five of text; the three padding bytes are not counted yet.
  EXPECT_EQ(9u, pickle.payload_size());
  ASSERT_TRUE(pickle.WriteInt(7));
  // The next item starts at 12, which brings the padding into the payload: 12 + 4 = 16.
  EXPECT_EQ(16u, pickle.payload_size());
  const std::vector<uint8_t> expected = {16,  0,   0,   0, 5, 0, 0, 0, 'h', 'e',
                                         'l', 'l', 'o', 0, 0, 0, 7, 0, 0,   0};
  EXPECT_EQ(expected, Bytes(pickle));
}

TEST(PickleTest, GrowthDoublesInUnitsOf64) {
  // The 4-byte header counts too. 60 bytes fill the 64 exactly, while 61 are padded to 64 and need
  // 68, so the block doubles to 128. 200 need 204, more than 128, and round up to 256; 300 need
  // 304 and round up to 320.
  const struct {
    int bytes;
    size_t capacity;
  } cases[] = {{60, 64}, {61, 128}, {100, 128}, {200, 256}, {300, 320}};
  for (const auto& c : cases) {
    Pickle pickle;
    std::vector<char> bytes(c.bytes, 'x');
    ASSERT_TRUE(pickle.WriteBytes(bytes.data(), c.bytes));
    EXPECT_EQ(c.capacity, pickle.capacity()) << c.bytes;
  }
}

TEST(PickleTest, RoundTripOfEveryItem) {
  Pickle pickle;
  // 0xFFFF is not a character, so this shows that units travel without being validated. Three
  // units take 6 bytes and are padded to 8.
  const string16 s16 = {'w', 0xFFFF, 'x'};
  ASSERT_TRUE(pickle.WriteBool(true));
  ASSERT_TRUE(pickle.WriteInt(-5));
  ASSERT_TRUE(pickle.WriteLong(-6));
  ASSERT_TRUE(pickle.WriteSize(7));
  ASSERT_TRUE(pickle.WriteUInt32(0xFFFFFFFE));
  ASSERT_TRUE(pickle.WriteInt64(-1234567890123ll));
  ASSERT_TRUE(pickle.WriteUInt64(0xFEDCBA9876543210ull));
  ASSERT_TRUE(pickle.WriteString("abc"));
  // The escape ends at z, which is not a hex digit, so the string is two units and takes 8 bytes
  // where wchar_t has 4.
  ASSERT_TRUE(pickle.WriteWString(L"\x1F600z"));
  ASSERT_TRUE(pickle.WriteString16(s16));
  ASSERT_TRUE(pickle.WriteData("\0\1\2", 3));

  // long and size are 4 bytes on the wire even on a 64-bit host.
  EXPECT_EQ(4u + 4 + 4 + 4 + 4 + 8 + 8 + (4 + 4) + (4 + 8) + (4 + 8) + (4 + 3),
            pickle.payload_size());

  // One iterator runs through all the items. The payload carries no type tags, so the reads have
  // to follow the order of the writes.
  void* iter = nullptr;
  bool b;
  int i;
  long l;
  size_t sz;
  uint32_t u32;
  int64_t i64;
  uint64_t u64;
  std::string s;
  std::wstring ws;
  string16 r16;
  const char* data;
  int length;
  ASSERT_TRUE(pickle.ReadBool(&iter, &b));
  EXPECT_TRUE(b);
  ASSERT_TRUE(pickle.ReadInt(&iter, &i));
  EXPECT_EQ(-5, i);
  ASSERT_TRUE(pickle.ReadLong(&iter, &l));
  EXPECT_EQ(-6, l);
  ASSERT_TRUE(pickle.ReadSize(&iter, &sz));
  EXPECT_EQ(7u, sz);
  ASSERT_TRUE(pickle.ReadUInt32(&iter, &u32));
  EXPECT_EQ(0xFFFFFFFEu, u32);
  ASSERT_TRUE(pickle.ReadInt64(&iter, &i64));
  EXPECT_EQ(-1234567890123ll, i64);
  ASSERT_TRUE(pickle.ReadUInt64(&iter, &u64));
  EXPECT_EQ(0xFEDCBA9876543210ull, u64);
  ASSERT_TRUE(pickle.ReadString(&iter, &s));
  EXPECT_EQ("abc", s);
  ASSERT_TRUE(pickle.ReadWString(&iter, &ws));
  EXPECT_EQ(L"\x1F600z", ws);
  ASSERT_TRUE(pickle.ReadString16(&iter, &r16));
  EXPECT_EQ(s16, r16);
  ASSERT_TRUE(pickle.ReadData(&iter, &data, &length));
  ASSERT_EQ(3, length);
  EXPECT_EQ(0, std::memcmp(data, "\0\1\2", 3));
  // The 3-byte data item moved the iterator by 4, to offset 76 of a 75-byte payload, so nothing
  // more can be read.
  EXPECT_FALSE(pickle.ReadInt(&iter, &i));
}

TEST(PickleTest, ReadFailures) {
  {
    Pickle pickle;
    // Read back as a string length, -1 is refused.
    pickle.WriteInt(-1);
    void* iter = nullptr;
    std::string s;
    EXPECT_FALSE(pickle.ReadString(&iter, &s));
  }
  {
    Pickle pickle;
    // Claims 100 bytes where only the 4 of the next item follow.
    pickle.WriteInt(100);
    pickle.WriteInt(1);
    void* iter = nullptr;
    const char* data;
    int length;
    EXPECT_FALSE(pickle.ReadData(&iter, &data, &length));
    EXPECT_EQ(nullptr, data);
  }
  {
    // A one-byte payload: the byte reads, and the iterator lands 3 bytes
    // past the end, so the next read fails.
    Pickle pickle;
    pickle.WriteBytes("\x2A", 1);
    void* iter = nullptr;
    uint8_t byte;
    ASSERT_TRUE(pickle.ReadUInt8(&iter, &byte));
    EXPECT_EQ(0x2A, byte);
    EXPECT_FALSE(pickle.ReadUInt8(&iter, &byte));
  }
  {
    Pickle pickle;
    // This many 2-byte units would need 2^31 + 2 bytes, which does not fit in an int, so the
    // length is refused before it is multiplied.
    pickle.WriteInt(0x40000001);
    void* iter = nullptr;
    string16 s;
    EXPECT_FALSE(pickle.ReadString16(&iter, &s));
  }
}

TEST(PickleTest, ReadOnlyViews) {
  struct Case {
    std::vector<uint8_t> bytes;
    // An unreadable view reports 0 here, whatever size its data claims.
    size_t payload_size;
    bool readable;
  } cases[] = {
      {{8, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0}, 8, true},
      // The stored size is the tail of the data: extra header bytes lead.
      {{4, 0, 0, 0, 9, 9, 9, 9, 3, 0, 0, 0}, 4, true},
      {{9, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0}, 0, false},
      {{0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0}, 0, false},
      {{1, 0, 0}, 0, false},
  };
  for (const Case& c : cases) {
    // Copy into an exact-size heap block so ASan sees any overread.
    std::unique_ptr<char[]> block(new char[c.bytes.size()]);
    std::memcpy(block.get(), c.bytes.data(), c.bytes.size());
    Pickle view(block.get(), static_cast<int>(c.bytes.size()));
    EXPECT_EQ(c.payload_size, view.payload_size());
    void* iter = nullptr;
    int value;
    EXPECT_EQ(c.readable, view.ReadInt(&iter, &value));
    // Copying an unreadable view gives an empty pickle, so both report the same payload size.
    Pickle copy(view);
    EXPECT_EQ(c.payload_size, copy.payload_size());
  }
}

TEST(PickleTest, CopyAndAssign) {
  Pickle source;
  // Gives an 11-byte payload, so the copies are also checked for a size that is not a multiple of
  // 4.
  source.WriteString("payload");
  Pickle copy(source);
  EXPECT_EQ(Bytes(source), Bytes(copy));

  Pickle assigned;
  assigned.WriteInt(1);
  assigned = source;
  EXPECT_EQ(Bytes(source), Bytes(assigned));
  // Self-assignment must return early and keep the block.
  assigned = assigned;
  EXPECT_EQ(Bytes(source), Bytes(assigned));

  // Assigning over a view takes a copy and leaves the viewed bytes alone.
  const std::vector<uint8_t> bytes = {4, 0, 0, 0, 5, 0, 0, 0};
  Pickle view(reinterpret_cast<const char*>(bytes.data()), 8);
  view = source;
  EXPECT_EQ(Bytes(source), Bytes(view));
  // The former view now owns a writable block, so the append succeeds; the check below shows that
  // it did not land in the viewed memory.
  EXPECT_TRUE(view.WriteInt(3));
  EXPECT_EQ(5, bytes[4]);
}

TEST(PickleTest, WritesToViewsAndTheirCopies) {
  // Six header bytes: the payload of a copy does not start on a boundary.
  const std::vector<uint8_t> bytes = {4, 0, 0, 0, 9, 9, 1, 0, 0, 0};
  Pickle view(reinterpret_cast<const char*>(bytes.data()), 10);
  ASSERT_EQ(4u, view.payload_size());
  EXPECT_FALSE(view.WriteInt(3));
  EXPECT_EQ(std::vector<uint8_t>(bytes), Bytes(view));

  // An item whose padding would end past the block's 64 bytes.
  Pickle copy(view);
  const std::vector<char> item(53, 'x');
  // The payload's 4 bytes are followed by 53, so the item ends at 6 + 57 = 63, inside the block.
  // Padded, it ends at 6 + 60 = 66, which forces the growth to 128.
  ASSERT_TRUE(copy.WriteBytes(item.data(), 53));
  EXPECT_EQ(57u, copy.payload_size());
  EXPECT_EQ(128u, copy.capacity());
}

TEST(PickleTest, ResetKeepsTheBlockAndWritesAsNew) {
  Pickle pickle;
  const std::vector<char> long_item(300, 'x');
  ASSERT_TRUE(pickle.WriteData(long_item.data(), 300));
  // Leaves a reserved block on record, at an offset far beyond the short payload written later,
  // for Reset to forget.
  ASSERT_NE(nullptr, pickle.BeginWriteData(20));
  const size_t capacity = pickle.capacity();
  pickle.Reset();
  EXPECT_EQ(0u, pickle.payload_size());
  // A shorter payload, with padding where the old one had bytes.
  ASSERT_TRUE(pickle.WriteString("abcde"));
  Pickle fresh;
  ASSERT_TRUE(fresh.WriteString("abcde"));
  EXPECT_EQ(Bytes(fresh), Bytes(pickle));
  EXPECT_EQ(capacity, pickle.capacity());
  // The data block reserved before the reset is not trimmed after it.
  pickle.TrimWriteData(0);
  EXPECT_EQ(Bytes(fresh), Bytes(pickle));
}

TEST(PickleTest, DataBlocks) {
  Pickle pickle;
  // Negative lengths are refused before a length word is written, which is why the payload below
  // is 4 + 10 = 14 and no more.
  EXPECT_EQ(nullptr, pickle.BeginWriteData(-1));
  EXPECT_FALSE(pickle.WriteData("x", -1));
  EXPECT_FALSE(pickle.WriteBytes("x", -1));
  char* dest = pickle.BeginWriteData(10);
  ASSERT_NE(nullptr, dest);
  std::memcpy(dest, "0123456789", 10);
  EXPECT_EQ(14u, pickle.payload_size());
  // A length above the reserved one is ignored.
  pickle.TrimWriteData(11);
  EXPECT_EQ(14u, pickle.payload_size());
  // Cuts 7 of the 14 bytes and rewrites the length word, so ReadData below sees 3.
  pickle.TrimWriteData(3);
  EXPECT_EQ(7u, pickle.payload_size());
  // What was cut is padding now, and padding is zeros.
  EXPECT_EQ(0, dest[3]);

  void* iter = nullptr;
  const char* data;
  int length;
  ASSERT_TRUE(pickle.ReadData(&iter, &data, &length));
  EXPECT_EQ("012", std::string(data, length));
}

TEST(PickleTest, FindNext) {
  const std::vector<char> block = {8, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8};
  const char* start = block.data();
  // 4 header bytes and 8 of payload end exactly at the limit, which still counts as inside.
  EXPECT_EQ(start + 12, Pickle::FindNext(4, start, start + 12));
  EXPECT_EQ(nullptr, Pickle::FindNext(4, start, start + 11));
  // Three bytes cannot hold the size word, so it is not read.
  EXPECT_EQ(nullptr, Pickle::FindNext(4, start, start + 3));
}

}  // namespace
