// MessageParser: the message codec of both programs. It wraps a Pickle with a
// read position and a 32-bit message type. A channel message's payload
// starts with the type word and continues with tagged fields or value trees;
// the handshake's information block and embedded messages have no type word.
// Its bytes (the pickle's header word and payload) are a frame's payload.
// Not thread-safe.
#ifndef COMPONENTS_MESSAGE_PARSER_H_
#define COMPONENTS_MESSAGE_PARSER_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/pickle.h"

class BinaryValue;
class DictionaryValue;
class ListValue;
class StringValue;
class Value;

namespace component {

class MessageParser {
 public:
  // Kinds of a tagged field.
  enum FieldKind : uint8_t {
    kKindWord = 0,   // a 32-bit word or a bool
    kKindBlock = 1,  // a length-prefixed string, byte block or message
  };

  // Value trees nest at most this deep; deeper input is refused so that a
  // peer cannot exhaust the reader's stack.
  static constexpr int kMaxValueDepth = 32;

  // A writable message whose payload starts with |type|.
  explicit MessageParser(unsigned int type);
  // A writable message without a type word.
  MessageParser();
  // A read-only view over received bytes, no copy. Unless |typeless|, the
  // first payload word is read as the type (0 when it cannot be read).
  MessageParser(const char* data, int length, bool typeless);
  MessageParser(const MessageParser&) = delete;
  MessageParser& operator=(const MessageParser&) = delete;
  ~MessageParser();

  // Empties a writable message and starts it again with |type|, keeping its
  // buffer.
  void Reset(unsigned int type);

  unsigned int type() const { return type_; }
  const char* data() const { return static_cast<const char*>(msg_.data()); }
  size_t size() const { return msg_.size(); }

  // Tagged fields. Writers return false at the first write that fails; what
  // was written before stays.
  bool WriteTag(unsigned char tag);
  bool WriteUInt32(unsigned char tag, unsigned int value);
  bool WriteBool(unsigned char tag, bool value);
  bool WriteString(unsigned char tag, const std::string& value);
  bool WriteData(unsigned char tag, const char* data, int length);
  // |data| is a whole inner message (header word and payload).
  bool WriteEmbedded(unsigned char tag, const char* data, int length);

  // False at the end of the message.
  bool ReadTag(unsigned char* tag);
  // Each reader demands its kind; a mismatch fails after the kind byte was
  // consumed, so a failed read ends the message for its reader.
  bool ReadUInt32(unsigned int* value);
  bool ReadBool(bool* value);
  bool ReadString(std::string* value);
  // Point into the message; valid while its bytes live.
  bool ReadData(const char** data, int* length);
  bool ReadEmbedded(const char** data, int* length);
  // Steps over a field of kind 0 or 1; false for any other kind.
  bool Skip();

  // Value trees. A null value cannot be written.
  bool WriteValue(const Value& value);
  bool WriteDictionaryValue(const DictionaryValue& value);
  bool WriteDictionary(const DictionaryValue& value);
  bool WriteList(const ListValue& value);
  bool WriteBool(bool value);
  bool WriteInteger(int value);
  bool WriteReal(double value);
  bool WriteInt64(long long value);
  bool WriteString(const StringValue& value);
  bool WriteBinary(const BinaryValue& value);
  bool WriteKey(const std::string& key);

  // Readers create new values the caller owns; |value| may be null to read
  // and discard. Partial containers are deleted on failure.
  bool ReadValue(Value** value);
  // After the type byte.
  bool ReadDictionary(Value** value);
  bool ReadList(Value** value);
  // A type byte that must be 6, then a dictionary; null on failure.
  DictionaryValue* ReadDictionaryValue();
  bool ReadKey(std::string* key);

 private:
  bool WriteByte(uint8_t byte);
  bool ReadByte(uint8_t* byte);
  bool ReadKind(FieldKind kind);
  bool ReadValueAtDepth(Value** value, int depth);
  bool ReadDictionaryAtDepth(Value** value, int depth);
  bool ReadListAtDepth(Value** value, int depth);
  // Hands |created| to |value| or deletes it.
  static bool Deliver(Value* created, Value** value);

  Pickle msg_;
  void* iter_ = nullptr;
  uint32_t type_ = 0;
};

}  // namespace component

#endif  // COMPONENTS_MESSAGE_PARSER_H_
