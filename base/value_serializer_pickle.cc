#include "base/value_serializer_pickle.h"

#include <cstring>
#include <memory>

#include "base/logging.h"
#include "base/string_number_conversions.h"

namespace {

// Hands |created| to |out| or deletes it.
bool Deliver(Value* created, Value** out) {
  if (out)
    *out = created;
  else
    delete created;
  return true;
}

}  // namespace

ValueSerializerPickle::ValueSerializerPickle() = default;

ValueSerializerPickle::ValueSerializerPickle(const char* data, int size)
    : pickle_(data, size) {}

ValueSerializerPickle::~ValueSerializerPickle() = default;

bool ValueSerializerPickle::Serialize(const Value& value) {
  return WriteValue(value);
}

Value* ValueSerializerPickle::Deserialize(int*, std::string*) {
  Value* value = nullptr;
  return ReadValue(&value) ? value : nullptr;
}

bool ValueSerializerPickle::WriteTag(Value::ValueType tag) {
  const uint8_t byte = static_cast<uint8_t>(tag);
  return pickle_.WriteBytes(&byte, 1);
}

bool ValueSerializerPickle::WriteValue(const Value& value) {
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
    case Value::TYPE_STRING:
      return WriteString(static_cast<const StringValue&>(value));
    case Value::TYPE_BINARY:
      return WriteBinary(static_cast<const BinaryValue&>(value));
    case Value::TYPE_DICTIONARY:
      return WriteDictionary(static_cast<const DictionaryValue&>(value));
    case Value::TYPE_LIST:
      return WriteList(static_cast<const ListValue&>(value));
    default:
      return false;
  }
}

bool ValueSerializerPickle::WriteBool(bool value) {
  return WriteTag(Value::TYPE_BOOLEAN) && pickle_.WriteBool(value);
}

bool ValueSerializerPickle::WriteInteger(int value) {
  return WriteTag(Value::TYPE_INTEGER) && pickle_.WriteInt(value);
}

bool ValueSerializerPickle::WriteReal(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof(bits));
  return WriteTag(Value::TYPE_REAL) && pickle_.WriteUInt64(bits);
}

bool ValueSerializerPickle::WriteString(const StringValue& value) {
  std::string text;
  value.GetAsString(&text);
  return WriteTag(Value::TYPE_STRING) && pickle_.WriteString(text);
}

bool ValueSerializerPickle::WriteBinary(const BinaryValue& value) {
  if (value.GetSize() > INT32_MAX)
    return false;
  return WriteTag(Value::TYPE_BINARY) &&
         pickle_.WriteData(value.GetBuffer(),
                           static_cast<int>(value.GetSize()));
}

bool ValueSerializerPickle::WriteKey(const std::string& key) {
  int number;
  if (!base::StringToInt(key, &number) || number < 0 || number > 255 ||
      base::IntToString(number) != key) {
    LOG(ERROR) << "Can't convert key to integer";
    return false;
  }
  const uint8_t byte = static_cast<uint8_t>(number);
  return pickle_.WriteBytes(&byte, 1);
}

bool ValueSerializerPickle::WriteDictionary(const DictionaryValue& value) {
  if (!WriteTag(Value::TYPE_DICTIONARY) ||
      !pickle_.WriteUInt32(static_cast<uint32_t>(value.size())))
    return false;
  for (const auto& [key, child] : value.entries()) {
    if (!WriteKey(key) || !WriteValue(*child))
      return false;
  }
  return true;
}

bool ValueSerializerPickle::WriteList(const ListValue& value) {
  if (!WriteTag(Value::TYPE_LIST) ||
      !pickle_.WriteUInt32(static_cast<uint32_t>(value.GetSize())))
    return false;
  for (const auto& child : value.elements()) {
    if (!WriteValue(*child))
      return false;
  }
  return true;
}

bool ValueSerializerPickle::ReadValue(Value** out) {
  uint8_t tag;
  if (!pickle_.ReadUInt8(&iter_, &tag))
    return false;
  switch (tag) {
    case Value::TYPE_BOOLEAN:
      return ReadBool(out);
    case Value::TYPE_INTEGER:
      return ReadInteger(out);
    case Value::TYPE_REAL:
      return ReadReal(out);
    case Value::TYPE_STRING:
      return ReadString(out);
    case Value::TYPE_BINARY:
      return ReadBinary(out);
    case Value::TYPE_DICTIONARY:
      return ReadDictionary(out);
    case Value::TYPE_LIST:
      return ReadList(out);
    default:
      return false;
  }
}

bool ValueSerializerPickle::ReadBool(Value** out) {
  bool value;
  return pickle_.ReadBool(&iter_, &value) &&
         Deliver(Value::CreateBooleanValue(value), out);
}

bool ValueSerializerPickle::ReadInteger(Value** out) {
  int value;
  return pickle_.ReadInt(&iter_, &value) &&
         Deliver(Value::CreateIntegerValue(value), out);
}

bool ValueSerializerPickle::ReadReal(Value** out) {
  uint64_t bits;
  if (!pickle_.ReadUInt64(&iter_, &bits))
    return false;
  double value;
  std::memcpy(&value, &bits, sizeof(value));
  return Deliver(Value::CreateRealValue(value), out);
}

bool ValueSerializerPickle::ReadString(Value** out) {
  std::string value;
  return pickle_.ReadString(&iter_, &value) &&
         Deliver(new StringValue(value), out);
}

bool ValueSerializerPickle::ReadBinary(Value** out) {
  const char* data;
  int length;
  return pickle_.ReadData(&iter_, &data, &length) &&
         Deliver(BinaryValue::CreateWithCopiedBuffer(data, length), out);
}

bool ValueSerializerPickle::ReadKey(std::string* key) {
  uint8_t byte;
  if (!pickle_.ReadUInt8(&iter_, &byte))
    return false;
  *key = base::IntToString(byte);
  return true;
}

bool ValueSerializerPickle::ReadDictionary(Value** out) {
  uint32_t count;
  if (!pickle_.ReadUInt32(&iter_, &count))
    return false;
  auto dictionary = std::make_unique<DictionaryValue>();
  for (uint32_t i = 0; i < count; ++i) {
    std::string key;
    Value* child = nullptr;
    if (!ReadKey(&key) || !ReadValue(&child))
      return false;
    dictionary->SetWithoutPathExpansion(key, child);
  }
  return Deliver(dictionary.release(), out);
}

bool ValueSerializerPickle::ReadList(Value** out) {
  uint32_t count;
  if (!pickle_.ReadUInt32(&iter_, &count))
    return false;
  auto list = std::make_unique<ListValue>();
  for (uint32_t i = 0; i < count; ++i) {
    Value* child = nullptr;
    if (!ReadValue(&child))
      return false;
    list->Append(child);
  }
  return Deliver(list.release(), out);
}
