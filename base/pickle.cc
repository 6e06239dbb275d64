/*
 * Builds and reads one contiguous block, a header followed by a payload, whose payload size lives
 * in the header's first four bytes rather than in a member. Item writes pass through BeginWrite,
 * which aligns, grows and updates the size, and then EndWrite, which zeroes the padding. Reads
 * check bounds in RoomFor and step the caller's iterator with Advance. The stored size stops at
 * the last item's real end, and its padding is counted once another item follows. A capacity of
 * kCapacityReadOnly marks memory the pickle neither writes, grows nor frees.
 */
#include "base/pickle.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "base/logging.h"

// The header word and every item are read and written in host order, which
// the wire defines as little-endian.
static_assert(std::endian::native == std::endian::little);

namespace {

// The outer modulo turns a full step into zero: with alignment 64, 61 becomes 64 and 64 stays 64.
constexpr size_t AlignInt(size_t i, size_t alignment) {
  return i + (alignment - (i % alignment)) % alignment;
}

constexpr size_t Align4(size_t i) {
  return AlignInt(i, sizeof(uint32_t));
}

// Positions are compared as integers because an iterator may lie past the end of the block, where
// pointer arithmetic and ordering are not defined.
uintptr_t Address(const void* p) {
  return reinterpret_cast<uintptr_t>(p);
}

}  // namespace

Pickle::Pickle() : header_size_(sizeof(uint32_t)) {
  Resize(kPayloadUnit);
  SetPayloadSize(0);
}

// Zero and negative sizes become 4, so the size word has room; 6 becomes 8.
Pickle::Pickle(int header_size)
    : header_size_(static_cast<uint32_t>(
          Align4(std::max<int>(header_size, sizeof(uint32_t))))) {
  Resize(std::max<size_t>(header_size_, kPayloadUnit));
  SetPayloadSize(0);
}

// The header is whatever precedes the payload: 12 bytes with a stored size of 4 give an 8-byte
// header. The caller's block has to outlive the view.
Pickle::Pickle(const char* data, int length)
    : header_size_(0), capacity_(kCapacityReadOnly) {
  // This also keeps the subtraction below from wrapping around.
  if (!data || length < static_cast<int>(sizeof(uint32_t)))
    return;
  uint32_t stored;
  std::memcpy(&stored, data, sizeof(stored));
  // A stored size that runs past the data leaves the view unreadable rather
  // than placing the payload outside the block.
  if (stored > static_cast<uint32_t>(length) - sizeof(uint32_t))
    return;
  header_ = const_cast<char*>(data);
  header_size_ = static_cast<uint32_t>(length) - stored;
}

// The copy owns a writable block even when the source is a view. The header size is kept as it is,
// and variable_buffer_offset_ stays valid because it counts from the block's start. A source
// without a block yields an empty pickle with a 4-byte header.
Pickle::Pickle(const Pickle& other)
    : header_size_(other.header_ ? other.header_size_ : sizeof(uint32_t)),
      variable_buffer_offset_(other.variable_buffer_offset_) {
  const size_t total = other.header_ ? other.size() : header_size_;
  const bool resized = Resize(total);
  CHECK(resized);
  if (!resized)
    return;
  if (other.header_)
    std::memcpy(header_, other.header_, total);
  else
    SetPayloadSize(0);
}

Pickle& Pickle::operator=(const Pickle& other) {
  if (this == &other)
    return *this;
  // The copy is made first, so a failed allocation (logged by the copy)
  // leaves this pickle's contents as they were.
  Pickle copy(other);
  if (!copy.header_)
    return *this;
  // The old block leaves with the temporary, whose destructor frees it. A view's capacity marker
  // moves along with its pointer, so viewed memory is not freed.
  std::swap(header_, copy.header_);
  std::swap(header_size_, copy.header_size_);
  std::swap(capacity_, copy.capacity_);
  std::swap(variable_buffer_offset_, copy.variable_buffer_offset_);
  return *this;
}

Pickle::~Pickle() {
  if (capacity_ != kCapacityReadOnly)
    std::free(header_);
}

size_t Pickle::payload_size() const {
  if (!header_)
    return 0;
  uint32_t size;
  // Copied bytewise because a view's data may start at any address.
  std::memcpy(&size, header_, sizeof(size));
  return size;
}

// Without a block this does nothing, so the constructors can call it after a failed Resize.
void Pickle::SetPayloadSize(uint32_t size) {
  if (header_)
    std::memcpy(header_, &size, sizeof(size));
}

ptrdiff_t Pickle::RoomFor(void* const* iter, size_t n) const {
  if (!header_)
    return -1;
  const size_t end = header_size_ + payload_size();
  size_t pos = header_size_;
  if (*iter) {
    if (Address(*iter) < Address(header_))
      return -1;
    pos = Address(*iter) - Address(header_);
  }
  // The first test keeps the subtraction from wrapping, and subtracting instead of adding keeps a
  // large n from overflowing. With a 4-byte header and 9 payload bytes the end is 13: at offset 12
  // one byte fits but four do not, and offset 16 fails even for none.
  if (pos > end || n > end - pos)
    return -1;
  return static_cast<ptrdiff_t>(pos);
}

// The iterator holds an absolute address, so a write that moves the block makes earlier iterators
// stale. Padding is added to the length, not the address, which keeps steps right when the header
// is not a multiple of 4.
void Pickle::Advance(void** iter, size_t offset, size_t n) const {
  // The padding after the last item need not be in memory for a view, so
  // the position is kept as an address, never dereferenced past the end.
  *iter = reinterpret_cast<void*>(Address(header_) + offset + Align4(n));
}

// Bounds are checked for sizeof(T) but the step is item_size: a final one-byte item is readable
// although its padding lies outside the payload. On failure the iterator stays put.
template <typename T>
bool Pickle::ReadPod(void** iter, T* result, size_t item_size) const {
  const ptrdiff_t pos = RoomFor(iter, sizeof(T));
  if (pos < 0)
    return false;
  std::memcpy(result, header_ + pos, sizeof(T));
  Advance(iter, static_cast<size_t>(pos), item_size);
  return true;
}

bool Pickle::ReadInt(void** iter, int* result) const {
  return ReadPod(iter, result, sizeof(*result));
}

bool Pickle::ReadBool(void** iter, bool* result) const {
  int value;
  if (!ReadInt(iter, &value))
    return false;
  *result = value != 0;
  return true;
}

bool Pickle::ReadLong(void** iter, long* result) const {
  int value;
  if (!ReadInt(iter, &value))
    return false;
  *result = value;
  return true;
}

bool Pickle::ReadSize(void** iter, size_t* result) const {
  uint32_t value;
  if (!ReadUInt32(iter, &value))
    return false;
  *result = value;
  return true;
}

bool Pickle::ReadUInt8(void** iter, uint8_t* result) const {
  // An item is never shorter than 4 bytes.
  return ReadPod(iter, result, sizeof(uint32_t));
}

bool Pickle::ReadUInt32(void** iter, uint32_t* result) const {
  return ReadPod(iter, result, sizeof(*result));
}

bool Pickle::ReadInt64(void** iter, int64_t* result) const {
  return ReadPod(iter, result, sizeof(*result));
}

bool Pickle::ReadUInt64(void** iter, uint64_t* result) const {
  return ReadPod(iter, result, sizeof(*result));
}

// A negative length fails after the iterator has already moved past the word.
bool Pickle::ReadLength(void** iter, int* result) const {
  return ReadInt(iter, result) && *result >= 0;
}

// A zero length succeeds even at the payload's end. The pointer handed out is valid as long as the
// block stays where it is.
bool Pickle::ReadBytes(void** iter, const char** data, int length) const {
  *data = nullptr;
  if (length < 0)
    return false;
  const ptrdiff_t pos = RoomFor(iter, static_cast<size_t>(length));
  if (pos < 0)
    return false;
  *data = header_ + pos;
  Advance(iter, static_cast<size_t>(pos), static_cast<size_t>(length));
  return true;
}

bool Pickle::ReadData(void** iter, const char** data, int* length) const {
  *data = nullptr;
  *length = 0;
  return ReadLength(iter, length) && ReadBytes(iter, data, *length);
}

bool Pickle::ReadString(void** iter, std::string* result) const {
  int length;
  const char* bytes;
  if (!ReadLength(iter, &length) || !ReadBytes(iter, &bytes, length))
    return false;
  result->assign(bytes, static_cast<size_t>(length));
  return true;
}

bool Pickle::ReadWString(void** iter, std::wstring* result) const {
  int length;
  const char* bytes;
  // Lengths whose byte count overflows 32 bits are refused.
  if (!ReadLength(iter, &length) || length >= (1 << 29) ||
      !ReadBytes(iter, &bytes, length * static_cast<int>(sizeof(wchar_t))))
    return false;
  // ReadBytes has confirmed that the bytes exist, so a false huge length fails before any
  // allocation.
  result->resize(static_cast<size_t>(length));
  if (length)
    std::memcpy(result->data(), bytes, length * sizeof(wchar_t));
  return true;
}

bool Pickle::ReadString16(void** iter, string16* result) const {
  int length;
  const char* bytes;
  // The length is not negative here, so testing this bit is the same as testing for 2^30 or more.
  // Twice 2^30 is 2^31, one more than an int holds.
  if (!ReadLength(iter, &length) || (length & 0x40000000) ||
      !ReadBytes(iter, &bytes, length * static_cast<int>(sizeof(char16))))
    return false;
  result->resize(static_cast<size_t>(length));
  if (length)
    std::memcpy(result->data(), bytes, length * sizeof(char16));
  return true;
}

void Pickle::Reset() {
  CHECK(capacity_ != kCapacityReadOnly);
  if (capacity_ == kCapacityReadOnly)
    return;
  SetPayloadSize(0);
  // A later TrimWriteData then finds no reserved block instead of patching an offset inside new
  // items.
  variable_buffer_offset_ = 0;
}

// The item starts at the aligned end of the payload: after 9 bytes, a 4-byte item goes to offset
// 12 and the size becomes 16. The returned pointer is good until the block grows again.
char* Pickle::BeginWrite(size_t length) {
  CHECK(capacity_ != kCapacityReadOnly);
  if (capacity_ == kCapacityReadOnly)
    return nullptr;
  const size_t offset = Align4(payload_size());
  const size_t new_size = offset + length;
  // Room for the padding too: a copied view's header need not be a
  // multiple of 4, so the item's end is not always on a boundary.
  const size_t needed = header_size_ + Align4(new_size);
  if (new_size > UINT32_MAX - kPayloadUnit - header_size_)
    return nullptr;
  // Growth at least doubles the block, so many small writes cause few reallocations. One big item
  // gets what it needs: 300 bytes after a 4-byte header ask for 304, which Resize rounds to 320.
  if (needed > capacity_ &&
      !Resize(std::max<size_t>(2 * static_cast<size_t>(capacity_), needed)))
    return nullptr;
  // Set after Resize, so a failed growth leaves the payload as it was.
  SetPayloadSize(static_cast<uint32_t>(new_size));
  return header_ + header_size_ + offset;
}

void Pickle::EndWrite(char* dest, size_t length) {
  // BeginWrite made room for the padding.
  std::memset(dest + length, 0, Align4(length) - length);
}

// An empty item still aligns the payload, so a size of 9 becomes 12.
bool Pickle::WriteBytes(const void* data, int data_len) {
  if (data_len < 0)
    return false;
  char* dest = BeginWrite(static_cast<size_t>(data_len));
  if (!dest)
    return false;
  if (data_len)
    std::memcpy(dest, data, static_cast<size_t>(data_len));
  EndWrite(dest, static_cast<size_t>(data_len));
  return true;
}

bool Pickle::WriteString(const std::string& value) {
  if (value.size() > INT_MAX)
    return false;
  const int length = static_cast<int>(value.size());
  return WriteInt(length) && WriteBytes(value.data(), length);
}

bool Pickle::WriteWString(const std::wstring& value) {
  // With a 4-byte wchar_t, 2^29 units would take 2^31 bytes, too many for an int.
  if (value.size() >= (1u << 29))
    return false;
  const int length = static_cast<int>(value.size());
  return WriteInt(length) &&
         WriteBytes(value.data(), length * static_cast<int>(sizeof(wchar_t)));
}

bool Pickle::WriteString16(const string16& value) {
  if (value.size() >= (1u << 30))
    return false;
  const int length = static_cast<int>(value.size());
  return WriteInt(length) &&
         WriteBytes(value.data(), length * static_cast<int>(sizeof(char16)));
}

bool Pickle::WriteData(const char* data, int length) {
  return length >= 0 && WriteInt(length) && WriteBytes(data, length);
}

char* Pickle::BeginWriteData(int length) {
  if (length < 0 || !WriteInt(length))
    return nullptr;
  // The payload ends right after the length word at this point, so the word is its last four
  // bytes. An offset is kept, not a pointer, because BeginWrite may move the block.
  const size_t length_offset = header_size_ + payload_size() - sizeof(int);
  char* dest = BeginWrite(static_cast<size_t>(length));
  if (!dest)
    return nullptr;
  EndWrite(dest, static_cast<size_t>(length));
  variable_buffer_offset_ = static_cast<uint32_t>(length_offset);
  return dest;
}

// Call this before writing anything else, since the cut is taken from the payload's end. Offset 0
// means no reserved block, as a real one lies past the header. Trimming 10 bytes to 3 takes a
// payload of 14 to 7 and rewrites the length word.
void Pickle::TrimWriteData(int new_length) {
  if (!variable_buffer_offset_ || !header_ || new_length < 0)
    return;
  int old_length;
  std::memcpy(&old_length, header_ + variable_buffer_offset_,
              sizeof(old_length));
  if (new_length > old_length)
    return;
  const size_t new_size = payload_size() - (old_length - new_length);
  SetPayloadSize(static_cast<uint32_t>(new_size));
  std::memcpy(header_ + variable_buffer_offset_, &new_length,
              sizeof(new_length));
  // What was cut becomes padding, and padding is zeros.
  char* end = header_ + header_size_ + new_size;
  std::memset(end, 0, Align4(new_size) - new_size);
}

bool Pickle::Resize(size_t new_capacity) {
  CHECK(capacity_ != kCapacityReadOnly);
  if (capacity_ == kCapacityReadOnly)
    return false;
  new_capacity = AlignInt(new_capacity, kPayloadUnit);
  // Keeps a real capacity from ever equaling the kCapacityReadOnly marker.
  if (new_capacity > UINT32_MAX - kPayloadUnit)
    return false;
  if (new_capacity <= capacity_ && header_)
    return true;
  // On failure realloc leaves the old block valid, so header_ is replaced only after the check.
  void* block = std::realloc(header_, new_capacity);
  if (!block)
    return false;
  header_ = static_cast<char*>(block);
  capacity_ = static_cast<uint32_t>(new_capacity);
  return true;
}

// The header size must match the writer's, as the block does not record it. With a 4-byte header
// and a stored size of 8, the result is start + 12, and an end of start + 11 gives null.
const char* Pickle::FindNext(size_t header_size,
                             const char* start,
                             const char* end) {
  if (Address(end) < Address(start) ||
      Address(end) - Address(start) < sizeof(uint32_t))
    return nullptr;
  uint32_t payload_size;
  std::memcpy(&payload_size, start, sizeof(payload_size));
  const uintptr_t payload_end = Address(start) + header_size + payload_size;
  // The first test catches an address sum that wrapped around.
  if (payload_end < Address(start) || payload_end > Address(end))
    return nullptr;
  return start + header_size + payload_size;
}
