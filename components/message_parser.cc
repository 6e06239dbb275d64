/*
 * Encodes and decodes two layouts over one Pickle. A tagged field is a tag, a kind and a payload;
 * a value tree is a type byte and a payload, where containers hold a count and then their
 * children. All reads share the cursor iter_, which moves forward and is not rewound after a
 * failure, so callers must read in the order of writing. Opening a typed view already moves the
 * cursor past the type word.
 */
#include "components/message_parser.h"

#include <climits>
#include <cstring>
#include <memory>

#include "base/values.h"

namespace component {

MessageParser::MessageParser(unsigned int type) : type_(type) {
  msg_.WriteUInt32(type);
}

MessageParser::MessageParser() = default;

MessageParser::MessageParser(const char* data, int length, bool typeless)
    : msg_(data, length) {
  // A typeless view skips this read: type_ keeps its initial 0 and the null cursor makes the first
  // read start at the beginning of the payload.
  if (!typeless && !msg_.ReadUInt32(&iter_, &type_))
    type_ = 0;
}

MessageParser::~MessageParser() = default;

void MessageParser::Reset(unsigned int type) {
  msg_.Reset();
  // The old cursor pointed into the previous contents; null makes reading start over.
  iter_ = nullptr;
  type_ = type;
  msg_.WriteUInt32(type);
}

// Tagged fields.

bool MessageParser::WriteByte(uint8_t byte) {
  // The pickle pads each item to four bytes, so tag 1 goes out as 01 00 00 00.
  return msg_.WriteBytes(&byte, 1);
}

bool MessageParser::ReadByte(uint8_t* byte) {
  return msg_.ReadUInt8(&iter_, byte);
}

bool MessageParser::WriteTag(unsigned char tag) {
  return WriteByte(tag);
}

bool MessageParser::WriteUInt32(unsigned char tag, unsigned int value) {
  // Tag 1 with value 5 becomes three words: 1, 0 for the kind, 5.
  return WriteTag(tag) && WriteByte(kKindWord) && msg_.WriteUInt32(value);
}

bool MessageParser::WriteBool(unsigned char tag, bool value) {
  // A bool is an ordinary word field on the wire, so ReadUInt32 can read it as 0 or 1.
  return WriteUInt32(tag, value ? 1 : 0);
}

bool MessageParser::WriteString(unsigned char tag, const std::string& value) {
  return WriteTag(tag) && WriteByte(kKindBlock) && msg_.WriteString(value);
}

bool MessageParser::WriteData(unsigned char tag, const char* data, int length) {
  // The length is tested first, so a negative one leaves no stray tag in the message.
  return length >= 0 && WriteTag(tag) && WriteByte(kKindBlock) &&
         msg_.WriteData(data, length);
}

bool MessageParser::WriteEmbedded(unsigned char tag,
                                  const char* data,
                                  int length) {
  return WriteData(tag, data, length);
}

bool MessageParser::ReadTag(unsigned char* tag) {
  return ReadByte(tag);
}

bool MessageParser::ReadKind(FieldKind kind) {
  uint8_t read;
  // The kind is compared only after a successful read; until then it is uninitialised.
  return ReadByte(&read) && read == kind;
}

bool MessageParser::ReadUInt32(unsigned int* value) {
  return ReadKind(kKindWord) && msg_.ReadUInt32(&iter_, value);
}

bool MessageParser::ReadBool(bool* value) {
  unsigned int word;
  if (!ReadUInt32(&word))
    return false;
  *value = word != 0;
  return true;
}

bool MessageParser::ReadString(std::string* value) {
  const char* data;
  int length;
  if (!ReadData(&data, &length))
    return false;
  // Assigning by length keeps zero bytes inside the string.
  value->assign(data, static_cast<size_t>(length));
  return true;
}

bool MessageParser::ReadData(const char** data, int* length) {
  return ReadKind(kKindBlock) && msg_.ReadData(&iter_, data, length);
}

bool MessageParser::ReadEmbedded(const char** data, int* length) {
  return ReadData(data, length);
}

// Expects the tag to have been read already. The kind alone tells how far to move, so a field with
// an unknown tag can be passed over without knowing its meaning.
bool MessageParser::Skip() {
  uint8_t kind;
  if (!ReadByte(&kind))
    return false;
  if (kind == kKindWord) {
    uint32_t word;
    return msg_.ReadUInt32(&iter_, &word);
  }
  if (kind == kKindBlock) {
    const char* data;
    int length;
    return msg_.ReadData(&iter_, &data, &length);
  }
  // Another kind has no known size, so the next tag cannot be located.
  return false;
}

// Value trees.

bool MessageParser::WriteValue(const Value& value) {
  // The Value::TYPE_ numbers are themselves the type bytes on the wire (integer 2, string 4,
  // dictionary 6, list 7); renumbering them would change the format.
  switch (value.GetType()) {
    case Value::TYPE_BOOLEAN: {
      bool b;
      return value.GetAsBoolean(&b) && WriteBool(b);
    }
    case Value::TYPE_INTEGER: {
      int i;
      return value.GetAsInteger(&i) && WriteInteger(i);
    }
    case Value::TYPE_REAL: {
      double d;
      return value.GetAsReal(&d) && WriteReal(d);
    }
    case Value::TYPE_INT64: {
      int64_t i;
      return value.GetAsInt64(&i) && WriteInt64(i);
    }
    case Value::TYPE_STRING:
      return WriteString(static_cast<const StringValue&>(value));
    case Value::TYPE_BINARY:
      return WriteBinary(static_cast<const BinaryValue&>(value));
    case Value::TYPE_DICTIONARY:
      return WriteDictionary(static_cast<const DictionaryValue&>(value));
    case Value::TYPE_LIST:
      return WriteList(static_cast<const ListValue&>(value));
    default:
      // Null ends here. As a child it fails the whole tree, after the container's count and
      // earlier children were written.
      return false;
  }
}

bool MessageParser::WriteDictionaryValue(const DictionaryValue& value) {
  return WriteDictionary(value);
}

bool MessageParser::WriteDictionary(const DictionaryValue& value) {
  // The type byte is written here, while ReadDictionary expects it to be consumed already; the
  // matching readers are ReadDictionaryValue and ReadValue.
  if (!WriteByte(Value::TYPE_DICTIONARY) ||
      !msg_.WriteUInt32(static_cast<uint32_t>(value.size())))
    return false;
  for (const auto& [key, child] : value.entries()) {
    if (!WriteKey(key) || !WriteValue(*child))
      return false;
  }
  return true;
}

bool MessageParser::WriteList(const ListValue& value) {
  if (!WriteByte(Value::TYPE_LIST) ||
      !msg_.WriteUInt32(static_cast<uint32_t>(value.GetSize())))
    return false;
  for (const auto& child : value.elements()) {
    if (!WriteValue(*child))
      return false;
  }
  return true;
}

bool MessageParser::WriteBool(bool value) {
  return WriteByte(Value::TYPE_BOOLEAN) && msg_.WriteInt(value ? 1 : 0);
}

bool MessageParser::WriteInteger(int value) {
  return WriteByte(Value::TYPE_INTEGER) && msg_.WriteInt(value);
}

bool MessageParser::WriteReal(double value) {
  // The double's bytes go out as they lie in memory, and the reader copies them back the same way.
  return WriteByte(Value::TYPE_REAL) && msg_.WriteBytes(&value, sizeof(value));
}

bool MessageParser::WriteInt64(long long value) {
  return WriteByte(Value::TYPE_INT64) && msg_.WriteInt64(value);
}

bool MessageParser::WriteString(const StringValue& value) {
  std::string text;
  value.GetAsString(&text);
  return WriteByte(Value::TYPE_STRING) && msg_.WriteString(text);
}

bool MessageParser::WriteBinary(const BinaryValue& value) {
  // The pickle takes an int length. Checking before the type byte means an oversized value writes
  // nothing of its own.
  if (value.GetSize() > INT_MAX)
    return false;
  return WriteByte(Value::TYPE_BINARY) &&
         msg_.WriteData(value.GetBuffer(), static_cast<int>(value.GetSize()));
}

bool MessageParser::WriteKey(const std::string& key) {
  // A key has no type byte, only its length and bytes, because its position in the dictionary
  // identifies it.
  return msg_.WriteString(key);
}

// Returns true so that it can end a chain of && after a successful read. The value is created only
// once that read has succeeded, so no failure path has one to free.
bool MessageParser::Deliver(Value* created, Value** value) {
  if (value)
    *value = created;
  else
    delete created;
  return true;
}

bool MessageParser::ReadValue(Value** value) {
  return ReadValueAtDepth(value, 0);
}

// The depth is the number of containers around this value. It grows only on entering a dictionary
// or list, so scalars never hit the limit themselves.
bool MessageParser::ReadValueAtDepth(Value** value, int depth) {
  uint8_t type;
  if (!ReadByte(&type))
    return false;
  switch (type) {
    case Value::TYPE_BOOLEAN: {
      int word;
      return msg_.ReadInt(&iter_, &word) &&
             Deliver(Value::CreateBooleanValue(word != 0), value);
    }
    case Value::TYPE_INTEGER: {
      int i;
      return msg_.ReadInt(&iter_, &i) &&
             Deliver(Value::CreateIntegerValue(i), value);
    }
    case Value::TYPE_REAL: {
      const char* bytes;
      double d;
      if (!msg_.ReadBytes(&iter_, &bytes, sizeof(d)))
        return false;
      // The pointer into the message need not be aligned for a double, hence the copy.
      std::memcpy(&d, bytes, sizeof(d));
      return Deliver(Value::CreateRealValue(d), value);
    }
    case Value::TYPE_STRING: {
      std::string text;
      return msg_.ReadString(&iter_, &text) &&
             Deliver(Value::CreateStringValue(text), value);
    }
    case Value::TYPE_BINARY: {
      const char* data;
      int length;
      return msg_.ReadData(&iter_, &data, &length) &&
             Deliver(BinaryValue::CreateWithCopiedBuffer(data, length), value);
    }
    case Value::TYPE_DICTIONARY:
      return ReadDictionaryAtDepth(value, depth + 1);
    case Value::TYPE_LIST:
      return ReadListAtDepth(value, depth + 1);
    case Value::TYPE_INT64: {
      int64_t i;
      return msg_.ReadInt64(&iter_, &i) &&
             Deliver(Value::CreateInt64Value(i), value);
    }
    default:
      return false;
  }
}

bool MessageParser::ReadDictionary(Value** value) {
  // The dictionary itself is the first level, the same depth it would get through ReadValue.
  return ReadDictionaryAtDepth(value, 1);
}

bool MessageParser::ReadDictionaryAtDepth(Value** value, int depth) {
  uint32_t count;
  // Tested before anything is read: a container at depth 32 passes, one at depth 33 fails.
  if (depth > kMaxValueDepth || !msg_.ReadUInt32(&iter_, &count))
    return false;
  // The count only bounds the loop: nothing is reserved from it, so a count
  // larger than the data fails at the end of the message.
  auto dictionary = std::make_unique<DictionaryValue>();
  for (uint32_t i = 0; i < count; ++i) {
    std::string key;
    // The child is collected even when the caller discards the result; the finished tree is then
    // deleted as a whole in Deliver.
    Value* child = nullptr;
    if (!ReadKey(&key) || !ReadValueAtDepth(&child, depth))
      return false;
    // A key is stored literally, so "a.b" stays one key instead of becoming nested dictionaries.
    // The dictionary takes ownership of the child.
    dictionary->SetWithoutPathExpansion(key, child);
  }
  return Deliver(dictionary.release(), value);
}

bool MessageParser::ReadList(Value** value) {
  return ReadListAtDepth(value, 1);
}

bool MessageParser::ReadListAtDepth(Value** value, int depth) {
  uint32_t count;
  if (depth > kMaxValueDepth || !msg_.ReadUInt32(&iter_, &count))
    return false;
  auto list = std::make_unique<ListValue>();
  for (uint32_t i = 0; i < count; ++i) {
    Value* child = nullptr;
    if (!ReadValueAtDepth(&child, depth))
      return false;
    list->Append(child);
  }
  return Deliver(list.release(), value);
}

DictionaryValue* MessageParser::ReadDictionaryValue() {
  uint8_t type;
  Value* value = nullptr;
  // A wrong type byte is consumed too, so the caller cannot retry the same position with
  // ReadValue.
  if (!ReadByte(&type) || type != Value::TYPE_DICTIONARY ||
      !ReadDictionary(&value))
    return nullptr;
  return static_cast<DictionaryValue*>(value);
}

bool MessageParser::ReadKey(std::string* key) {
  return msg_.ReadString(&iter_, key);
}

}  // namespace component
