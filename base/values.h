// Typed value trees: null, boolean, 32-bit and 64-bit integers, doubles,
// UTF-8 strings, binary blocks, lists and dictionaries. The newer wire
// messages and the handshake's information block are built and read as such
// trees. Containers own their children; Create... and DeepCopy return new
// objects the caller owns; getters hand out borrowed pointers. Getters are
// strict: nothing converts between types. Not thread-safe.
#ifndef BASE_VALUES_H_
#define BASE_VALUES_H_

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/string16.h"

class BinaryValue;
class DictionaryValue;
class FundamentalValue;
class ListValue;
class StringValue;

class Value {
 public:
  // Also the type bytes of the wire encoding.
  enum ValueType : uint32_t {
    TYPE_NULL = 0,
    TYPE_BOOLEAN,
    TYPE_INTEGER,
    TYPE_REAL,
    TYPE_STRING,
    TYPE_BINARY,
    TYPE_DICTIONARY,
    TYPE_LIST,
    TYPE_INT64,
  };

  explicit Value(ValueType type) : type_(type) {}
  Value(const Value&) = delete;
  Value& operator=(const Value&) = delete;
  virtual ~Value();

  static Value* CreateNullValue();
  static Value* CreateBooleanValue(bool in_value);
  static Value* CreateIntegerValue(int in_value);
  static Value* CreateInt64Value(int64_t in_value);
  static Value* CreateRealValue(double in_value);
  static Value* CreateStringValue(const std::string& in_value);
  static Value* CreateStringValue(const string16& in_value);
  // Takes ownership of |buffer| (allocated with new[]); null for a null one.
  static BinaryValue* CreateBinaryValue(char* buffer, unsigned long size);

  ValueType GetType() const { return type_; }
  bool IsType(ValueType type) const { return type == type_; }

  // True, with the value in |out_value| when it is non-null, only for a
  // value of exactly that type.
  virtual bool GetAsBoolean(bool* out_value) const;
  virtual bool GetAsInteger(int* out_value) const;
  virtual bool GetAsInt64(int64_t* out_value) const;
  virtual bool GetAsReal(double* out_value) const;
  virtual bool GetAsString(std::string* out_value) const;
  virtual bool GetAsString(string16* out_value) const;

  virtual Value* DeepCopy() const;
  // False for null and for a value of another type.
  virtual bool Equals(const Value* other) const;

 private:
  ValueType type_;
};

class FundamentalValue : public Value {
 public:
  explicit FundamentalValue(bool in_value);
  explicit FundamentalValue(int in_value);
  explicit FundamentalValue(double in_value);
  explicit FundamentalValue(int64_t in_value);
  ~FundamentalValue() override;

  bool GetAsBoolean(bool* out_value) const override;
  bool GetAsInteger(int* out_value) const override;
  bool GetAsInt64(int64_t* out_value) const override;
  bool GetAsReal(double* out_value) const override;
  Value* DeepCopy() const override;
  bool Equals(const Value* other) const override;

 private:
  union {
    bool boolean_value_;
    int integer_value_;
    double real_value_;
    int64_t int64_value_;
  };
};

class StringValue : public Value {
 public:
  // |in_value| is UTF-8 and stored unchanged.
  explicit StringValue(const std::string& in_value);
  explicit StringValue(const string16& in_value);
  ~StringValue() override;

  bool GetAsString(std::string* out_value) const override;
  bool GetAsString(string16* out_value) const override;
  Value* DeepCopy() const override;
  bool Equals(const Value* other) const override;

 private:
  std::string value_;
};

class BinaryValue : public Value {
 public:
  // Takes ownership of |buffer|; null for a null buffer.
  static BinaryValue* Create(char* buffer, unsigned long size);
  // Copies |buffer|; null for a null buffer.
  static BinaryValue* CreateWithCopiedBuffer(const char* buffer,
                                             unsigned long size);

  BinaryValue(char* buffer, unsigned long size);
  ~BinaryValue() override;

  unsigned long GetSize() const { return size_; }
  const char* GetBuffer() const { return buffer_.get(); }

  Value* DeepCopy() const override;
  bool Equals(const Value* other) const override;

 private:
  std::unique_ptr<char[]> buffer_;
  unsigned long size_;
};

class DictionaryValue : public Value {
 public:
  using ValueMap = std::map<std::string, std::unique_ptr<Value>>;

  DictionaryValue();
  ~DictionaryValue() override;

  bool HasKey(const std::string& key) const;
  size_t size() const { return dictionary_.size(); }
  bool empty() const { return dictionary_.empty(); }
  void Clear();

  // Keys in byte order, which is also the wire order.
  const ValueMap& entries() const { return dictionary_; }

  // Dotted paths: every segment before the last names a dictionary. Set
  // creates the dictionaries on the way, replacing values of other types.
  // Setters take ownership of |in_value|.
  void Set(const std::string& path, Value* in_value);
  void SetBoolean(const std::string& path, bool in_value);
  void SetInteger(const std::string& path, int in_value);
  void SetInt64(const std::string& path, int64_t in_value);
  void SetReal(const std::string& path, double in_value);
  void SetString(const std::string& path, const std::string& in_value);
  void SetString(const std::string& path, const string16& in_value);

  bool Get(const std::string& path, Value** out_value) const;
  bool GetBoolean(const std::string& path, bool* out_value) const;
  bool GetInteger(const std::string& path, int* out_value) const;
  bool GetInt64(const std::string& path, int64_t* out_value) const;
  bool GetReal(const std::string& path, double* out_value) const;
  bool GetString(const std::string& path, std::string* out_value) const;
  bool GetString(const std::string& path, string16* out_value) const;
  // Only a string value that is pure ASCII.
  bool GetStringASCII(const std::string& path, std::string* out_value) const;
  bool GetBinary(const std::string& path, BinaryValue** out_value) const;
  bool GetDictionary(const std::string& path,
                     DictionaryValue** out_value) const;
  bool GetList(const std::string& path, ListValue** out_value) const;

  // Literal keys, dots included.
  void SetWithoutPathExpansion(const std::string& key, Value* in_value);
  bool GetWithoutPathExpansion(const std::string& key, Value** out_value) const;
  bool GetIntegerWithoutPathExpansion(const std::string& key,
                                      int* out_value) const;
  bool GetInt64WithoutPathExpansion(const std::string& key,
                                    int64_t* out_value) const;
  bool GetRealWithoutPathExpansion(const std::string& key,
                                   double* out_value) const;
  bool GetStringWithoutPathExpansion(const std::string& key,
                                     std::string* out_value) const;
  bool GetStringWithoutPathExpansion(const std::string& key,
                                     string16* out_value) const;
  bool GetDictionaryWithoutPathExpansion(const std::string& key,
                                         DictionaryValue** out_value) const;
  bool GetListWithoutPathExpansion(const std::string& key,
                                   ListValue** out_value) const;

  // Hands the removed value out in |out_value| when given, else deletes it.
  bool Remove(const std::string& path, Value** out_value);
  bool RemoveWithoutPathExpansion(const std::string& key, Value** out_value);

  // Dictionaries on both sides merge recursively; anything else is replaced
  // by a deep copy of |dictionary|'s value.
  void MergeDictionary(const DictionaryValue* dictionary);
  // A deep copy without empty dictionaries and lists, at every depth.
  DictionaryValue* DeepCopyWithoutEmptyChildren() const;
  // The dotted paths of keys present on one side only or with unequal
  // values; dictionaries are descended into.
  void GetDifferingPaths(const DictionaryValue* other,
                         std::vector<std::string>* different_paths) const;

  Value* DeepCopy() const override;
  bool Equals(const Value* other) const override;

 private:
  // The dictionary holding the last segment of |path| and that segment.
  const DictionaryValue* FindParent(const std::string& path,
                                    std::string* last) const;

  ValueMap dictionary_;
};

class ListValue : public Value {
 public:
  using ValueVector = std::vector<std::unique_ptr<Value>>;

  ListValue();
  ~ListValue() override;

  void Clear();
  size_t GetSize() const { return list_.size(); }
  bool empty() const { return list_.empty(); }
  const ValueVector& elements() const { return list_; }

  // Pads with null values when |index| is beyond the end; false for null.
  bool Set(unsigned long index, Value* in_value);
  bool Get(unsigned long index, Value** out_value) const;
  bool GetBoolean(unsigned long index, bool* out_value) const;
  bool GetInteger(unsigned long index, int* out_value) const;
  bool GetInt64(unsigned long index, int64_t* out_value) const;
  bool GetReal(unsigned long index, double* out_value) const;
  bool GetString(unsigned long index, std::string* out_value) const;
  bool GetString(unsigned long index, string16* out_value) const;
  bool GetBinary(unsigned long index, BinaryValue** out_value) const;
  bool GetDictionary(unsigned long index, DictionaryValue** out_value) const;
  bool GetList(unsigned long index, ListValue** out_value) const;

  bool Remove(unsigned long index, Value** out_value);
  // Index of the first element equal to |value| that was removed, or -1.
  int Remove(const Value& value);

  void Append(Value* in_value);
  // False, leaving |in_value| with the caller, when an equal element exists.
  bool AppendIfNotPresent(Value* in_value);
  bool Insert(unsigned long index, Value* in_value);

  Value* DeepCopy() const override;
  bool Equals(const Value* other) const override;

 private:
  ValueVector list_;
};

// Turns a value tree into text and back; the pickle form is one of them.
class ValueSerializer {
 public:
  virtual ~ValueSerializer();
  virtual bool Serialize(const Value& root) = 0;
  // Caller owns the result; null with an error code and message on failure.
  virtual Value* Deserialize(int* error_code, std::string* error_str) = 0;
};

#endif  // BASE_VALUES_H_
