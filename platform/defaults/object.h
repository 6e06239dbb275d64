// One value of the user-defaults store: a boolean, integer, real, string,
// byte data, date, array or dictionary. Objects are immutable once made and
// shared, so a getter hands back the stored object itself.
#ifndef PLATFORM_DEFAULTS_OBJECT_H_
#define PLATFORM_DEFAULTS_OBJECT_H_

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace defaults {

class Object;
using ObjectPtr = std::shared_ptr<const Object>;

class Object {
 public:
  enum class Kind {
    kBoolean,
    kInteger,
    kReal,
    kString,
    kData,
    kDate,
    kArray,
    kDictionary,
  };
  using Bytes = std::vector<uint8_t>;
  using Array = std::vector<ObjectPtr>;
  using Dictionary = std::map<std::string, ObjectPtr>;

  static ObjectPtr Boolean(bool value);
  static ObjectPtr Integer(int64_t value);
  static ObjectPtr Real(double value);
  static ObjectPtr String(std::string value);
  static ObjectPtr Data(Bytes value);
  // Seconds since 1970-01-01 UTC.
  static ObjectPtr Date(double seconds);
  static ObjectPtr MakeArray(Array value);
  static ObjectPtr MakeDictionary(Dictionary value);

  Kind kind() const { return kind_; }

  // Each accessor is valid only for its kind.
  bool boolean() const { return std::get<bool>(value_); }
  int64_t integer() const { return std::get<int64_t>(value_); }
  double real() const { return std::get<double>(value_); }
  double date() const { return std::get<double>(value_); }
  const std::string& string() const { return std::get<std::string>(value_); }
  const Bytes& data() const { return std::get<Bytes>(value_); }
  const Array& array() const { return std::get<Array>(value_); }
  const Dictionary& dictionary() const { return std::get<Dictionary>(value_); }

  // Same kind and same contents, deeply.
  bool Equals(const Object& other) const;

 private:
  using Storage = std::
      variant<bool, int64_t, double, std::string, Bytes, Array, Dictionary>;
  Object(Kind kind, Storage value) : kind_(kind), value_(std::move(value)) {}

  Kind kind_;
  Storage value_;
};

}  // namespace defaults

#endif  // PLATFORM_DEFAULTS_OBJECT_H_
