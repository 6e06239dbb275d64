#include "base/values.h"

#include <cstring>

#include "base/string_util.h"
#include "base/utf_string_conversions.h"

namespace {

// Typed lookups shared by the dictionary and the list: |value| is the
// element found (or null), |type| the container type demanded.
template <typename T>
bool GetTyped(Value* value, Value::ValueType type, T** out_value) {
  if (!value || !value->IsType(type))
    return false;
  if (out_value)
    *out_value = static_cast<T*>(value);
  return true;
}

}  // namespace

// Value

Value::~Value() = default;

Value* Value::CreateNullValue() {
  return new Value(TYPE_NULL);
}

Value* Value::CreateBooleanValue(bool in_value) {
  return new FundamentalValue(in_value);
}

Value* Value::CreateIntegerValue(int in_value) {
  return new FundamentalValue(in_value);
}

Value* Value::CreateInt64Value(int64_t in_value) {
  return new FundamentalValue(in_value);
}

Value* Value::CreateRealValue(double in_value) {
  return new FundamentalValue(in_value);
}

Value* Value::CreateStringValue(const std::string& in_value) {
  return new StringValue(in_value);
}

Value* Value::CreateStringValue(const string16& in_value) {
  return new StringValue(in_value);
}

BinaryValue* Value::CreateBinaryValue(char* buffer, unsigned long size) {
  return BinaryValue::Create(buffer, size);
}

bool Value::GetAsBoolean(bool*) const {
  return false;
}

bool Value::GetAsInteger(int*) const {
  return false;
}

bool Value::GetAsInt64(int64_t*) const {
  return false;
}

bool Value::GetAsReal(double*) const {
  return false;
}

bool Value::GetAsString(std::string*) const {
  return false;
}

bool Value::GetAsString(string16*) const {
  return false;
}

Value* Value::DeepCopy() const {
  return CreateNullValue();
}

bool Value::Equals(const Value* other) const {
  return other && other->IsType(TYPE_NULL);
}

// FundamentalValue

FundamentalValue::FundamentalValue(bool in_value)
    : Value(TYPE_BOOLEAN), boolean_value_(in_value) {}

FundamentalValue::FundamentalValue(int in_value)
    : Value(TYPE_INTEGER), integer_value_(in_value) {}

FundamentalValue::FundamentalValue(double in_value)
    : Value(TYPE_REAL), real_value_(in_value) {}

FundamentalValue::FundamentalValue(int64_t in_value)
    : Value(TYPE_INT64), int64_value_(in_value) {}

FundamentalValue::~FundamentalValue() = default;

bool FundamentalValue::GetAsBoolean(bool* out_value) const {
  if (out_value && IsType(TYPE_BOOLEAN))
    *out_value = boolean_value_;
  return IsType(TYPE_BOOLEAN);
}

bool FundamentalValue::GetAsInteger(int* out_value) const {
  if (out_value && IsType(TYPE_INTEGER))
    *out_value = integer_value_;
  return IsType(TYPE_INTEGER);
}

bool FundamentalValue::GetAsInt64(int64_t* out_value) const {
  if (out_value && IsType(TYPE_INT64))
    *out_value = int64_value_;
  return IsType(TYPE_INT64);
}

bool FundamentalValue::GetAsReal(double* out_value) const {
  if (out_value && IsType(TYPE_REAL))
    *out_value = real_value_;
  return IsType(TYPE_REAL);
}

Value* FundamentalValue::DeepCopy() const {
  switch (GetType()) {
    case TYPE_BOOLEAN:
      return CreateBooleanValue(boolean_value_);
    case TYPE_INTEGER:
      return CreateIntegerValue(integer_value_);
    case TYPE_REAL:
      return CreateRealValue(real_value_);
    case TYPE_INT64:
      return CreateInt64Value(int64_value_);
    default:
      return nullptr;
  }
}

bool FundamentalValue::Equals(const Value* other) const {
  if (!other || other->GetType() != GetType())
    return false;
  switch (GetType()) {
    case TYPE_BOOLEAN: {
      bool lhs, rhs;
      return GetAsBoolean(&lhs) && other->GetAsBoolean(&rhs) && lhs == rhs;
    }
    case TYPE_INTEGER: {
      int lhs, rhs;
      return GetAsInteger(&lhs) && other->GetAsInteger(&rhs) && lhs == rhs;
    }
    case TYPE_REAL: {
      double lhs, rhs;
      return GetAsReal(&lhs) && other->GetAsReal(&rhs) && lhs == rhs;
    }
    case TYPE_INT64: {
      int64_t lhs, rhs;
      return GetAsInt64(&lhs) && other->GetAsInt64(&rhs) && lhs == rhs;
    }
    default:
      return false;
  }
}

// StringValue

StringValue::StringValue(const std::string& in_value)
    : Value(TYPE_STRING), value_(in_value) {}

StringValue::StringValue(const string16& in_value)
    : Value(TYPE_STRING), value_(UTF16ToUTF8(in_value)) {}

StringValue::~StringValue() = default;

bool StringValue::GetAsString(std::string* out_value) const {
  if (out_value)
    *out_value = value_;
  return true;
}

bool StringValue::GetAsString(string16* out_value) const {
  if (out_value)
    *out_value = UTF8ToUTF16(value_);
  return true;
}

Value* StringValue::DeepCopy() const {
  return CreateStringValue(value_);
}

bool StringValue::Equals(const Value* other) const {
  std::string rhs;
  return other && other->IsType(TYPE_STRING) && other->GetAsString(&rhs) &&
         value_ == rhs;
}

// BinaryValue

BinaryValue* BinaryValue::Create(char* buffer, unsigned long size) {
  return buffer ? new BinaryValue(buffer, size) : nullptr;
}

BinaryValue* BinaryValue::CreateWithCopiedBuffer(const char* buffer,
                                                 unsigned long size) {
  if (!buffer)
    return nullptr;
  char* copy = new char[size ? size : 1];
  if (size)
    std::memcpy(copy, buffer, size);
  return new BinaryValue(copy, size);
}

BinaryValue::BinaryValue(char* buffer, unsigned long size)
    : Value(TYPE_BINARY), buffer_(buffer), size_(size) {}

BinaryValue::~BinaryValue() = default;

Value* BinaryValue::DeepCopy() const {
  return CreateWithCopiedBuffer(buffer_.get(), size_);
}

bool BinaryValue::Equals(const Value* other) const {
  if (!other || !other->IsType(TYPE_BINARY))
    return false;
  const BinaryValue* rhs = static_cast<const BinaryValue*>(other);
  return rhs->size_ == size_ &&
         (size_ == 0 ||
          std::memcmp(buffer_.get(), rhs->buffer_.get(), size_) == 0);
}

// DictionaryValue

DictionaryValue::DictionaryValue() : Value(TYPE_DICTIONARY) {}

DictionaryValue::~DictionaryValue() = default;

bool DictionaryValue::HasKey(const std::string& key) const {
  return dictionary_.count(key) != 0;
}

void DictionaryValue::Clear() {
  dictionary_.clear();
}

void DictionaryValue::Set(const std::string& path, Value* in_value) {
  DictionaryValue* current = this;
  std::string::size_type start = 0;
  for (std::string::size_type dot;
       (dot = path.find('.', start)) != std::string::npos; start = dot + 1) {
    const std::string key = path.substr(start, dot - start);
    DictionaryValue* child = nullptr;
    if (!current->GetDictionaryWithoutPathExpansion(key, &child)) {
      child = new DictionaryValue;
      current->SetWithoutPathExpansion(key, child);
    }
    current = child;
  }
  current->SetWithoutPathExpansion(path.substr(start), in_value);
}

void DictionaryValue::SetBoolean(const std::string& path, bool in_value) {
  Set(path, CreateBooleanValue(in_value));
}

void DictionaryValue::SetInteger(const std::string& path, int in_value) {
  Set(path, CreateIntegerValue(in_value));
}

void DictionaryValue::SetInt64(const std::string& path, int64_t in_value) {
  Set(path, CreateInt64Value(in_value));
}

void DictionaryValue::SetReal(const std::string& path, double in_value) {
  Set(path, CreateRealValue(in_value));
}

void DictionaryValue::SetString(const std::string& path,
                                const std::string& in_value) {
  Set(path, CreateStringValue(in_value));
}

void DictionaryValue::SetString(const std::string& path,
                                const string16& in_value) {
  Set(path, CreateStringValue(in_value));
}

void DictionaryValue::SetWithoutPathExpansion(const std::string& key,
                                              Value* in_value) {
  std::unique_ptr<Value>& slot = dictionary_[key];
  // Storing the value already held must not delete it.
  if (slot.get() != in_value)
    slot.reset(in_value);
}

const DictionaryValue* DictionaryValue::FindParent(const std::string& path,
                                                   std::string* last) const {
  const DictionaryValue* current = this;
  std::string::size_type start = 0;
  for (std::string::size_type dot;
       (dot = path.find('.', start)) != std::string::npos; start = dot + 1) {
    DictionaryValue* child = nullptr;
    if (!current->GetDictionaryWithoutPathExpansion(
            path.substr(start, dot - start), &child))
      return nullptr;
    current = child;
  }
  *last = path.substr(start);
  return current;
}

bool DictionaryValue::Get(const std::string& path, Value** out_value) const {
  std::string last;
  const DictionaryValue* parent = FindParent(path, &last);
  return parent && parent->GetWithoutPathExpansion(last, out_value);
}

bool DictionaryValue::GetBoolean(const std::string& path,
                                 bool* out_value) const {
  Value* value;
  return Get(path, &value) && value->GetAsBoolean(out_value);
}

bool DictionaryValue::GetInteger(const std::string& path,
                                 int* out_value) const {
  Value* value;
  return Get(path, &value) && value->GetAsInteger(out_value);
}

bool DictionaryValue::GetInt64(const std::string& path,
                               int64_t* out_value) const {
  Value* value;
  return Get(path, &value) && value->GetAsInt64(out_value);
}

bool DictionaryValue::GetReal(const std::string& path,
                              double* out_value) const {
  Value* value;
  return Get(path, &value) && value->GetAsReal(out_value);
}

bool DictionaryValue::GetString(const std::string& path,
                                std::string* out_value) const {
  Value* value;
  return Get(path, &value) && value->GetAsString(out_value);
}

bool DictionaryValue::GetString(const std::string& path,
                                string16* out_value) const {
  Value* value;
  return Get(path, &value) && value->GetAsString(out_value);
}

bool DictionaryValue::GetStringASCII(const std::string& path,
                                     std::string* out_value) const {
  std::string text;
  if (!GetString(path, &text) || !IsStringASCII(text))
    return false;
  if (out_value)
    *out_value = text;
  return true;
}

bool DictionaryValue::GetBinary(const std::string& path,
                                BinaryValue** out_value) const {
  Value* value = nullptr;
  return Get(path, &value) && GetTyped(value, TYPE_BINARY, out_value);
}

bool DictionaryValue::GetDictionary(const std::string& path,
                                    DictionaryValue** out_value) const {
  Value* value = nullptr;
  return Get(path, &value) && GetTyped(value, TYPE_DICTIONARY, out_value);
}

bool DictionaryValue::GetList(const std::string& path,
                              ListValue** out_value) const {
  Value* value = nullptr;
  return Get(path, &value) && GetTyped(value, TYPE_LIST, out_value);
}

bool DictionaryValue::GetWithoutPathExpansion(const std::string& key,
                                              Value** out_value) const {
  auto it = dictionary_.find(key);
  if (it == dictionary_.end())
    return false;
  if (out_value)
    *out_value = it->second.get();
  return true;
}

bool DictionaryValue::GetIntegerWithoutPathExpansion(const std::string& key,
                                                     int* out_value) const {
  Value* value;
  return GetWithoutPathExpansion(key, &value) && value->GetAsInteger(out_value);
}

bool DictionaryValue::GetInt64WithoutPathExpansion(const std::string& key,
                                                   int64_t* out_value) const {
  Value* value;
  return GetWithoutPathExpansion(key, &value) && value->GetAsInt64(out_value);
}

bool DictionaryValue::GetRealWithoutPathExpansion(const std::string& key,
                                                  double* out_value) const {
  Value* value;
  return GetWithoutPathExpansion(key, &value) && value->GetAsReal(out_value);
}

bool DictionaryValue::GetStringWithoutPathExpansion(
    const std::string& key,
    std::string* out_value) const {
  Value* value;
  return GetWithoutPathExpansion(key, &value) && value->GetAsString(out_value);
}

bool DictionaryValue::GetStringWithoutPathExpansion(const std::string& key,
                                                    string16* out_value) const {
  Value* value;
  return GetWithoutPathExpansion(key, &value) && value->GetAsString(out_value);
}

bool DictionaryValue::GetDictionaryWithoutPathExpansion(
    const std::string& key,
    DictionaryValue** out_value) const {
  Value* value = nullptr;
  return GetWithoutPathExpansion(key, &value) &&
         GetTyped(value, TYPE_DICTIONARY, out_value);
}

bool DictionaryValue::GetListWithoutPathExpansion(const std::string& key,
                                                  ListValue** out_value) const {
  Value* value = nullptr;
  return GetWithoutPathExpansion(key, &value) &&
         GetTyped(value, TYPE_LIST, out_value);
}

bool DictionaryValue::Remove(const std::string& path, Value** out_value) {
  std::string last;
  DictionaryValue* parent =
      const_cast<DictionaryValue*>(FindParent(path, &last));
  return parent && parent->RemoveWithoutPathExpansion(last, out_value);
}

bool DictionaryValue::RemoveWithoutPathExpansion(const std::string& key,
                                                 Value** out_value) {
  auto it = dictionary_.find(key);
  if (it == dictionary_.end())
    return false;
  if (out_value)
    *out_value = it->second.release();
  dictionary_.erase(it);
  return true;
}

void DictionaryValue::MergeDictionary(const DictionaryValue* dictionary) {
  for (const auto& [key, merge_value] : dictionary->dictionary_) {
    DictionaryValue* own = nullptr;
    if (merge_value->IsType(TYPE_DICTIONARY) &&
        GetDictionaryWithoutPathExpansion(key, &own)) {
      own->MergeDictionary(static_cast<DictionaryValue*>(merge_value.get()));
    } else {
      SetWithoutPathExpansion(key, merge_value->DeepCopy());
    }
  }
}

namespace {

// A copy of |value| without empty containers, or null when nothing is left.
Value* CopyWithoutEmptyChildren(const Value& value) {
  if (value.IsType(Value::TYPE_DICTIONARY)) {
    auto copy = std::make_unique<DictionaryValue>();
    for (const auto& [key, child] :
         static_cast<const DictionaryValue&>(value).entries()) {
      if (Value* child_copy = CopyWithoutEmptyChildren(*child))
        copy->SetWithoutPathExpansion(key, child_copy);
    }
    return copy->empty() ? nullptr : copy.release();
  }
  if (value.IsType(Value::TYPE_LIST)) {
    auto copy = std::make_unique<ListValue>();
    for (const auto& child : static_cast<const ListValue&>(value).elements()) {
      if (Value* child_copy = CopyWithoutEmptyChildren(*child))
        copy->Append(child_copy);
    }
    return copy->empty() ? nullptr : copy.release();
  }
  return value.DeepCopy();
}

// Appends |path| for a value present on one side only. A dictionary's path
// counts only when something beneath it does, and comes before those paths.
void AppendPathsOf(const Value& value,
                   const std::string& path,
                   std::vector<std::string>* paths) {
  if (!value.IsType(Value::TYPE_DICTIONARY)) {
    paths->push_back(path);
    return;
  }
  std::vector<std::string> below;
  for (const auto& [key, child] :
       static_cast<const DictionaryValue&>(value).entries())
    AppendPathsOf(*child, path + "." + key, &below);
  if (!below.empty()) {
    paths->push_back(path);
    paths->insert(paths->end(), below.begin(), below.end());
  }
}

void DifferingPaths(const DictionaryValue& a,
                    const DictionaryValue& b,
                    const std::string& prefix,
                    std::vector<std::string>* paths) {
  auto ia = a.entries().begin();
  auto ib = b.entries().begin();
  while (ia != a.entries().end() || ib != b.entries().end()) {
    if (ib == b.entries().end() ||
        (ia != a.entries().end() && ia->first < ib->first)) {
      AppendPathsOf(*ia->second, prefix + ia->first, paths);
      ++ia;
    } else if (ia == a.entries().end() || ib->first < ia->first) {
      AppendPathsOf(*ib->second, prefix + ib->first, paths);
      ++ib;
    } else {
      const std::string path = prefix + ia->first;
      const Value& va = *ia->second;
      const Value& vb = *ib->second;
      if (va.IsType(Value::TYPE_DICTIONARY) &&
          vb.IsType(Value::TYPE_DICTIONARY)) {
        std::vector<std::string> below;
        DifferingPaths(static_cast<const DictionaryValue&>(va),
                       static_cast<const DictionaryValue&>(vb), path + ".",
                       &below);
        if (!below.empty()) {
          paths->push_back(path);
          paths->insert(paths->end(), below.begin(), below.end());
        }
      } else if (!va.Equals(&vb)) {
        paths->push_back(path);
      }
      ++ia;
      ++ib;
    }
  }
}

}  // namespace

DictionaryValue* DictionaryValue::DeepCopyWithoutEmptyChildren() const {
  Value* copy = CopyWithoutEmptyChildren(*this);
  return copy ? static_cast<DictionaryValue*>(copy) : new DictionaryValue;
}

void DictionaryValue::GetDifferingPaths(
    const DictionaryValue* other,
    std::vector<std::string>* different_paths) const {
  different_paths->clear();
  DifferingPaths(*this, *other, "", different_paths);
}

Value* DictionaryValue::DeepCopy() const {
  auto copy = std::make_unique<DictionaryValue>();
  for (const auto& [key, value] : dictionary_)
    copy->SetWithoutPathExpansion(key, value->DeepCopy());
  return copy.release();
}

bool DictionaryValue::Equals(const Value* other) const {
  if (!other || !other->IsType(TYPE_DICTIONARY))
    return false;
  const ValueMap& rhs = static_cast<const DictionaryValue*>(other)->dictionary_;
  auto ia = dictionary_.begin();
  auto ib = rhs.begin();
  for (; ia != dictionary_.end() && ib != rhs.end(); ++ia, ++ib) {
    if (ia->first != ib->first || !ia->second->Equals(ib->second.get()))
      return false;
  }
  return ia == dictionary_.end() && ib == rhs.end();
}

// ListValue

ListValue::ListValue() : Value(TYPE_LIST) {}

ListValue::~ListValue() = default;

void ListValue::Clear() {
  list_.clear();
}

bool ListValue::Set(unsigned long index, Value* in_value) {
  if (!in_value)
    return false;
  if (index >= list_.size()) {
    while (list_.size() < index)
      list_.emplace_back(CreateNullValue());
    list_.emplace_back(in_value);
  } else if (list_[index].get() != in_value) {
    list_[index].reset(in_value);
  }
  return true;
}

bool ListValue::Get(unsigned long index, Value** out_value) const {
  if (index >= list_.size())
    return false;
  if (out_value)
    *out_value = list_[index].get();
  return true;
}

bool ListValue::GetBoolean(unsigned long index, bool* out_value) const {
  Value* value;
  return Get(index, &value) && value->GetAsBoolean(out_value);
}

bool ListValue::GetInteger(unsigned long index, int* out_value) const {
  Value* value;
  return Get(index, &value) && value->GetAsInteger(out_value);
}

bool ListValue::GetInt64(unsigned long index, int64_t* out_value) const {
  Value* value;
  return Get(index, &value) && value->GetAsInt64(out_value);
}

bool ListValue::GetReal(unsigned long index, double* out_value) const {
  Value* value;
  return Get(index, &value) && value->GetAsReal(out_value);
}

bool ListValue::GetString(unsigned long index, std::string* out_value) const {
  Value* value;
  return Get(index, &value) && value->GetAsString(out_value);
}

bool ListValue::GetString(unsigned long index, string16* out_value) const {
  Value* value;
  return Get(index, &value) && value->GetAsString(out_value);
}

bool ListValue::GetBinary(unsigned long index, BinaryValue** out_value) const {
  Value* value = nullptr;
  return Get(index, &value) && GetTyped(value, TYPE_BINARY, out_value);
}

bool ListValue::GetDictionary(unsigned long index,
                              DictionaryValue** out_value) const {
  Value* value = nullptr;
  return Get(index, &value) && GetTyped(value, TYPE_DICTIONARY, out_value);
}

bool ListValue::GetList(unsigned long index, ListValue** out_value) const {
  Value* value = nullptr;
  return Get(index, &value) && GetTyped(value, TYPE_LIST, out_value);
}

bool ListValue::Remove(unsigned long index, Value** out_value) {
  if (index >= list_.size())
    return false;
  if (out_value)
    *out_value = list_[index].release();
  list_.erase(list_.begin() + index);
  return true;
}

int ListValue::Remove(const Value& value) {
  for (size_t i = 0; i < list_.size(); ++i) {
    if (list_[i]->Equals(&value)) {
      list_.erase(list_.begin() + i);
      return static_cast<int>(i);
    }
  }
  return -1;
}

void ListValue::Append(Value* in_value) {
  list_.emplace_back(in_value);
}

bool ListValue::AppendIfNotPresent(Value* in_value) {
  for (const auto& element : list_) {
    if (element->Equals(in_value))
      return false;
  }
  list_.emplace_back(in_value);
  return true;
}

bool ListValue::Insert(unsigned long index, Value* in_value) {
  if (index > list_.size())
    return false;
  list_.emplace(list_.begin() + index, in_value);
  return true;
}

Value* ListValue::DeepCopy() const {
  auto copy = std::make_unique<ListValue>();
  for (const auto& element : list_)
    copy->Append(element->DeepCopy());
  return copy.release();
}

bool ListValue::Equals(const Value* other) const {
  if (!other || !other->IsType(TYPE_LIST))
    return false;
  const ValueVector& rhs = static_cast<const ListValue*>(other)->list_;
  if (rhs.size() != list_.size())
    return false;
  for (size_t i = 0; i < list_.size(); ++i) {
    if (!list_[i]->Equals(rhs[i].get()))
      return false;
  }
  return true;
}

ValueSerializer::~ValueSerializer() = default;
