// Pickle: the growable binary buffer every wire message is built in and read
// from. A 4-byte header holds the payload size; every item starts on a 4-byte
// boundary and is zero-padded. Readers walk the payload with an iterator the
// caller keeps. A read-only view reads a received block in place.
// Not thread-safe.
#ifndef BASE_PICKLE_H_
#define BASE_PICKLE_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/string16.h"

class Pickle {
 public:
  static const int kPayloadUnit = 64;
  static const uint32_t kCapacityReadOnly = 0xFFFFFFFFu;

  Pickle();
  // |header_size| is rounded up to a multiple of 4.
  explicit Pickle(int header_size);
  // A read-only view over |data|; nothing is copied. When |length| is under 4
  // or the stored payload size does not fit, the view holds nothing readable.
  Pickle(const char* data, int length);
  Pickle(const Pickle& other);
  Pickle& operator=(const Pickle& other);
  virtual ~Pickle();

  // The whole block (header and payload) and its size.
  const void* data() const { return header_; }
  size_t size() const { return header_ ? header_size_ + payload_size() : 0; }
  const char* payload() const {
    return header_ ? header_ + header_size_ : nullptr;
  }
  size_t payload_size() const;
  // Bytes allocated for the block; kCapacityReadOnly for a view.
  size_t capacity() const { return capacity_; }

  // Readers: |iter| is the caller's position, null for the payload's start.
  // All return false on failure and then leave the output unspecified.
  bool ReadBool(void** iter, bool* result) const;
  bool ReadInt(void** iter, int* result) const;
  bool ReadLong(void** iter, long* result) const;
  bool ReadSize(void** iter, size_t* result) const;
  bool ReadUInt8(void** iter, uint8_t* result) const;
  bool ReadUInt32(void** iter, uint32_t* result) const;
  bool ReadInt64(void** iter, int64_t* result) const;
  bool ReadUInt64(void** iter, uint64_t* result) const;
  bool ReadString(void** iter, std::string* result) const;
  bool ReadWString(void** iter, std::wstring* result) const;
  bool ReadString16(void** iter, string16* result) const;
  // Points |data| into the block; no copy.
  bool ReadBytes(void** iter, const char** data, int length) const;
  bool ReadData(void** iter, const char** data, int* length) const;
  // A length word that must not be negative.
  bool ReadLength(void** iter, int* result) const;

  // Writers append one item each; false when the block cannot grow, with
  // nothing written then.
  bool WriteBool(bool value) { return WriteInt(value ? 1 : 0); }
  bool WriteInt(int value) { return WriteBytes(&value, sizeof(value)); }
  // long and size_t travel as 4 bytes whatever the host's width.
  bool WriteLong(long value) { return WriteInt(static_cast<int>(value)); }
  bool WriteSize(size_t value) {
    return WriteUInt32(static_cast<uint32_t>(value));
  }
  bool WriteUInt32(uint32_t value) { return WriteBytes(&value, sizeof(value)); }
  bool WriteInt64(int64_t value) { return WriteBytes(&value, sizeof(value)); }
  bool WriteUInt64(uint64_t value) { return WriteBytes(&value, sizeof(value)); }
  bool WriteString(const std::string& value);
  bool WriteWString(const std::wstring& value);
  bool WriteString16(const string16& value);
  bool WriteData(const char* data, int length);
  bool WriteBytes(const void* data, int data_len);

  // Empties the payload and keeps the block, so that a pickle written again
  // and again with items of about the same size allocates once. Writable
  // pickles only.
  void Reset();

  // Reserves a data block of |length| bytes for the caller to fill; null on
  // failure. TrimWriteData shrinks the block reserved last.
  char* BeginWriteData(int length);
  void TrimWriteData(int length);

  // The end of the payload of the block at |start| when it lies within
  // [start, end], else null.
  static const char* FindNext(size_t header_size,
                              const char* start,
                              const char* end);

 protected:
  // Reserves |length| bytes as the next item; null when the block cannot grow.
  char* BeginWrite(size_t length);
  // Zero-fills the item's padding.
  void EndWrite(char* dest, size_t length);
  bool Resize(size_t new_capacity);

 private:
  // The iterator's offset from the block start when |n| more bytes fit
  // before the payload's end; -1 otherwise.
  ptrdiff_t RoomFor(void* const* iter, size_t n) const;
  void SetPayloadSize(uint32_t size);
  void Advance(void** iter, size_t offset, size_t n) const;
  // Reads one fixed-size value and moves |iter| by |item_size|.
  template <typename T>
  bool ReadPod(void** iter, T* result, size_t item_size) const;

  char* header_ = nullptr;
  uint32_t header_size_ = 0;
  uint32_t capacity_ = 0;
  uint32_t variable_buffer_offset_ = 0;
};

#endif  // BASE_PICKLE_H_
