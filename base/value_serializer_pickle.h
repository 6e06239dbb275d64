// Writes a value tree into a Pickle and reads one back, in a compact tagged
// form whose dictionary keys are small numbers written as single bytes. No
// peer exchanges this form; the wire's value trees have their own encoding.
// One thread at a time.
#ifndef BASE_VALUE_SERIALIZER_PICKLE_H_
#define BASE_VALUE_SERIALIZER_PICKLE_H_

#include <string>

#include "base/pickle.h"
#include "base/values.h"

class ValueSerializerPickle : public ValueSerializer {
 public:
  // An empty pickle to write into.
  ValueSerializerPickle();
  // A read-only view over |size| bytes of a written pickle; no copy.
  ValueSerializerPickle(const char* data, int size);
  ~ValueSerializerPickle() override;

  bool Serialize(const Value& value) override;
  // Null when the stream holds no complete value; the error arguments are
  // left untouched.
  Value* Deserialize(int* error_code, std::string* error_message) override;

  const Pickle& pickle() const { return pickle_; }

  bool WriteValue(const Value& value);
  bool WriteBool(bool value);
  bool WriteInteger(int value);
  bool WriteReal(double value);
  bool WriteString(const StringValue& value);
  bool WriteBinary(const BinaryValue& value);
  // Keys are the decimal text of 0..255 without leading zeros; any other
  // key fails, so two keys can never collide in one byte.
  bool WriteKey(const std::string& key);
  bool WriteDictionary(const DictionaryValue& value);
  bool WriteList(const ListValue& value);

  // Each creates a new value the caller owns when |out| is non-null.
  bool ReadValue(Value** out);
  bool ReadBool(Value** out);
  bool ReadInteger(Value** out);
  bool ReadReal(Value** out);
  bool ReadString(Value** out);
  bool ReadBinary(Value** out);
  bool ReadKey(std::string* key);
  bool ReadDictionary(Value** out);
  bool ReadList(Value** out);

 private:
  bool WriteTag(Value::ValueType tag);

  Pickle pickle_;
  void* iter_ = nullptr;
};

#endif  // BASE_VALUE_SERIALIZER_PICKLE_H_
