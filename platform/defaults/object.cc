/*
 * Makes the store's values and compares them. Each factory pairs a kind with the matching storage
 * type, which the accessors rely on, and hands the object out as a shared pointer to const.
 * Equality checks the kind first, then recurses into containers and leaves the other kinds to the
 * variant.
 */
#include "platform/defaults/object.h"

namespace defaults {

ObjectPtr Object::Boolean(bool value) {
  // Uses new because the constructor is private and std::make_shared could not call it.
  return ObjectPtr(new Object(Kind::kBoolean, value));
}

ObjectPtr Object::Integer(int64_t value) {
  return ObjectPtr(new Object(Kind::kInteger, value));
}

ObjectPtr Object::Real(double value) {
  return ObjectPtr(new Object(Kind::kReal, value));
}

ObjectPtr Object::String(std::string value) {
  return ObjectPtr(new Object(Kind::kString, std::move(value)));
}

ObjectPtr Object::Data(Bytes value) {
  return ObjectPtr(new Object(Kind::kData, std::move(value)));
}

ObjectPtr Object::Date(double seconds) {
  return ObjectPtr(new Object(Kind::kDate, seconds));
}

ObjectPtr Object::MakeArray(Array value) {
  return ObjectPtr(new Object(Kind::kArray, std::move(value)));
}

ObjectPtr Object::MakeDictionary(Dictionary value) {
  return ObjectPtr(new Object(Kind::kDictionary, std::move(value)));
}

bool Object::Equals(const Object& other) const {
  // Needed because reals and dates are both stored as double: Real(5) and Date(5) differ only in
  // kind.
  if (kind_ != other.kind_)
    return false;
  switch (kind_) {
    case Kind::kArray: {
      const Array& a = array();
      const Array& b = other.array();
      if (a.size() != b.size())
        return false;
      for (size_t i = 0; i < a.size(); ++i) {
        // Compares what the pointers refer to; comparing the vectors directly would compare
        // addresses.
        if (!a[i]->Equals(*b[i]))
          return false;
      }
      return true;
    }
    case Kind::kDictionary: {
      const Dictionary& a = dictionary();
      const Dictionary& b = other.dictionary();
      if (a.size() != b.size())
        return false;
      // Both maps are sorted by key and equally long, so equal dictionaries match pair by pair in
      // one walk.
      for (auto ia = a.begin(), ib = b.begin(); ia != a.end(); ++ia, ++ib) {
        if (ia->first != ib->first || !ia->second->Equals(*ib->second))
          return false;
      }
      return true;
    }
    default:
      return value_ == other.value_;
  }
}

}  // namespace defaults
