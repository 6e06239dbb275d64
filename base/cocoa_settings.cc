/*
 * Reads and writes typed values in the process-wide settings store. The setters wrap their
 * argument in an object and pass it through setObject, while the getters fetch an object through
 * objectForKey and hand it to one of three conversion functions. Those functions accept null and
 * any kind of object, so a missing or unsuitable value reads as false or 0. Text is parsed by
 * helpers that do not depend on the locale, and integers are clamped to the range of int.
 */
#include "base/cocoa_settings.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

#include "base/string_number_conversions.h"
#include "platform/defaults/user_defaults.h"

namespace {

defaults::UserDefaults& Store() {
  return defaults::UserDefaults::Standard();
}

// Spelled out because std::isspace follows the locale and is undefined for negative char values.
bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' ||
         c == '\r';
}

// The leading decimal number of |text| after blanks and a sign, or 0. The
// parse ignores the locale: a GUI toolkit may have set a comma decimal.
double LeadingNumber(const std::string& text, bool integer_only) {
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end && IsBlank(*p))
    ++p;
  bool negative = false;
  // The sign is taken off here because from_chars does not accept a leading '+'.
  if (p < end && (*p == '+' || *p == '-')) {
    negative = *p == '-';
    ++p;
  }
  // One sign only: from_chars would take a second '-' as the number's own.
  if (p < end && (*p == '+' || *p == '-'))
    return 0;
  double value = 0;
  if (integer_only) {
    int64_t whole = 0;
    // Parsing stops at the first character that is not a digit, so "12abc" gives 12 and "1e3"
    // gives 1. Too many digits for 64 bits become infinity, which SaturatedInt then turns into the
    // nearest int limit.
    auto [stop, error] = std::from_chars(p, end, whole);
    if (error == std::errc::result_out_of_range)
      value = std::numeric_limits<double>::infinity();
    else if (stop != p)
      value = static_cast<double>(whole);
  } else {
    // This form accepts a fraction and an exponent, so "1e3" gives 1000 here.
    auto [stop, error] =
        std::from_chars(p, end, value, std::chars_format::general);
    // Out of range is either side: the C parser tells an overflow (infinity)
    // from an underflow (0 or a denormal).
    if (error == std::errc::result_out_of_range && stop != p)
      base::StringToDouble(std::string(p, stop), &value);
    else if (error != std::errc())
      value = 0;
  }
  return negative ? -value : value;
}

// The limits are tested before the cast, because casting a double outside the range of int is
// undefined. Inside the range the cast drops the fraction: 3.9 gives 3 and -3.9 gives -3.
int SaturatedInt(double value) {
  if (std::isnan(value))
    return 0;
  if (value >= std::numeric_limits<int>::max())
    return std::numeric_limits<int>::max();
  if (value <= std::numeric_limits<int>::min())
    return std::numeric_limits<int>::min();
  return static_cast<int>(value);
}

}  // namespace

void CocoaSettings::setObject(ObjectPtr value, const std::string& key) {
  Store().SetObject(key, std::move(value));
}

void CocoaSettings::setString(const std::string& value,
                              const std::string& key) {
  setObject(Object::String(value), key);
}

void CocoaSettings::setArray(ObjectPtr value, const std::string& key) {
  setObject(std::move(value), key);
}

void CocoaSettings::setDictionary(ObjectPtr value, const std::string& key) {
  setObject(std::move(value), key);
}

void CocoaSettings::setBool(bool value, const std::string& key) {
  setObject(Object::Boolean(value), key);
}

void CocoaSettings::setInt(int value, const std::string& key) {
  setObject(Object::Integer(value), key);
}

void CocoaSettings::setInteger(int value, const std::string& key) {
  setInt(value, key);
}

void CocoaSettings::setFloat(float value, const std::string& key) {
  setObject(Object::Real(value), key);
}

void CocoaSettings::setDouble(double value, const std::string& key) {
  setObject(Object::Real(value), key);
}

void CocoaSettings::removeObjectForKey(const std::string& key) {
  Store().RemoveObject(key);
}

bool CocoaSettings::synchronize() {
  return Store().Synchronize();
}

CocoaSettings::ObjectPtr CocoaSettings::objectForKey(const std::string& key) {
  return Store().ObjectForKey(key);
}

CocoaSettings::ObjectPtr CocoaSettings::stringForKey(const std::string& key) {
  return objectForKey(key);
}

CocoaSettings::ObjectPtr CocoaSettings::arrayForKey(const std::string& key) {
  return objectForKey(key);
}

CocoaSettings::ObjectPtr CocoaSettings::dictionaryForKey(
    const std::string& key) {
  return objectForKey(key);
}

CocoaSettings::ObjectPtr CocoaSettings::dataForKey(const std::string& key) {
  return objectForKey(key);
}

bool CocoaSettings::boolForKey(const std::string& key) {
  return BoolValue(objectForKey(key));
}

int CocoaSettings::intForKey(const std::string& key) {
  return IntValue(objectForKey(key));
}

int CocoaSettings::integerForKey(const std::string& key) {
  return intForKey(key);
}

float CocoaSettings::floatForKey(const std::string& key) {
  // Goes through doubleForKey so that both getters read a value by the same rules, and narrows
  // only at the end.
  return static_cast<float>(doubleForKey(key));
}

double CocoaSettings::doubleForKey(const std::string& key) {
  return DoubleValue(objectForKey(key));
}

bool CocoaSettings::BoolValue(const ObjectPtr& value) {
  if (!value)
    return false;
  // Numbers are true when they are not 0, so a stored 0.5 is true. Arrays and other kinds read as
  // 0 and so as false.
  if (value->kind() != Object::Kind::kString)
    return DoubleValue(value) != 0;
  // The usual text rule: after blanks, a sign and zeros, Y, T or a digit
  // 1 to 9 means true.
  const std::string& text = value->string();
  size_t i = 0;
  while (i < text.size() && IsBlank(text[i]))
    ++i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-'))
    ++i;
  while (i < text.size() && text[i] == '0')
    ++i;
  // Covers empty text, blanks, a lone sign and text made only of zeros.
  if (i == text.size())
    return false;
  const char c = text[i];
  // Only the first character after the zeros counts: "-01" is true and "No" is false. "0.5" is
  // false because the '.' decides, unlike the number 0.5.
  return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

int CocoaSettings::IntValue(const ObjectPtr& value) {
  // Text takes the whole-number parse, so "3.7" gives 3. Null falls through to DoubleValue, which
  // returns 0 for it.
  if (value && value->kind() == Object::Kind::kString)
    return SaturatedInt(LeadingNumber(value->string(), true));
  return SaturatedInt(DoubleValue(value));
}

double CocoaSettings::DoubleValue(const ObjectPtr& value) {
  if (!value)
    return 0;
  switch (value->kind()) {
    case Object::Kind::kBoolean:
      return value->boolean() ? 1 : 0;
    case Object::Kind::kInteger:
      // A large 64-bit integer may be rounded here, but each value in the range of int stays
      // exact, so IntValue loses nothing.
      return static_cast<double>(value->integer());
    case Object::Kind::kReal:
      return value->real();
    case Object::Kind::kString:
      return LeadingNumber(value->string(), false);
    // Kinds without a numeric reading, such as arrays, end up here.
    default:
      return 0;
  }
}
