/*
 * Turns a dictionary of Objects into JSON text and back by walking the tree recursively in both
 * directions. Kinds that JSON lacks travel as one-key objects whose key starts with a dollar sign,
 * so the encoder and the decoder must agree on those keys and on when a plain dictionary is
 * wrapped. Decoding is all or nothing: a bad value anywhere gives a null that passes up through
 * every level and fails the whole text. Depth is limited during parsing, before the recursive
 * decoding begins.
 */
#include "platform/defaults/json_codec.h"

#include <climits>
#include <cmath>
#include <cstring>

#include <nlohmann/json.hpp>

namespace defaults {

namespace {

using nlohmann::json;

constexpr char kBase64[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string Base64Encode(const Object::Bytes& bytes) {
  std::string out;
  // Rounds up to whole groups of three: 4 bytes give 6 / 3 * 4 = 8 characters.
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (size_t i = 0; i < bytes.size(); i += 3) {
    // Missing bytes of the last group count as zero; a single byte gives two characters and two
    // padding signs.
    const uint32_t chunk = uint32_t{bytes[i]} << 16 |
                           (i + 1 < bytes.size() ? bytes[i + 1] << 8 : 0) |
                           (i + 2 < bytes.size() ? bytes[i + 2] : 0);
    out += kBase64[chunk >> 18 & 63];
    out += kBase64[chunk >> 12 & 63];
    out += i + 1 < bytes.size() ? kBase64[chunk >> 6 & 63] : '=';
    out += i + 2 < bytes.size() ? kBase64[chunk & 63] : '=';
  }
  return out;
}

// Strict form: the length must be a multiple of four, and line breaks or spaces are refused.
std::optional<Object::Bytes> Base64Decode(const std::string& text) {
  if (text.size() % 4)
    return std::nullopt;
  Object::Bytes out;
  out.reserve(text.size() / 4 * 3);
  uint32_t chunk = 0;
  int bits = 0;
  size_t padding = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '=') {
      // Padding only at the end, at most two.
      if (i + 2 < text.size() || ++padding > 2)
        return std::nullopt;
      continue;
    }
    if (padding)
      return std::nullopt;
    const char* at = std::strchr(kBase64, c);
    // strchr also finds the terminating zero of the alphabet, so a zero character in the text has
    // to be refused separately.
    if (!at || !c)
      return std::nullopt;
    chunk = chunk << 6 | static_cast<uint32_t>(at - kBase64);
    bits += 6;
    // A byte is taken as soon as eight bits are waiting. For "Zg==" the values 25 and 32 make 1632
    // with 12 bits, 1632 >> 4 is 102, and the 4 bits left over are dropped. Older bits still in
    // the chunk are cut off by the cast.
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<uint8_t>(chunk >> bits));
    }
  }
  return out;
}

// Covers any single key starting with a dollar sign, not just the tags in use.
bool LooksLikeTag(const Object::Dictionary& dictionary) {
  return dictionary.size() == 1 && !dictionary.begin()->first.empty() &&
         dictionary.begin()->first[0] == '$';
}

json Encode(const Object& object) {
  switch (object.kind()) {
    case Object::Kind::kBoolean:
      return object.boolean();
    case Object::Kind::kInteger:
      return object.integer();
    case Object::Kind::kReal:
      return object.real();
    case Object::Kind::kString:
      return object.string();
    case Object::Kind::kData:
      return json{{"$data", Base64Encode(object.data())}};
    case Object::Kind::kDate:
      return json{{"$date", object.date()}};
    case Object::Kind::kArray: {
      // Starts as an array, as a default json is null and an empty array would then be written as
      // null, which Decode rejects. The same holds for the dictionary below.
      json array = json::array();
      for (const ObjectPtr& element : object.array())
        array.push_back(Encode(*element));
      return array;
    }
    case Object::Kind::kDictionary: {
      json dict = json::object();
      for (const auto& [key, value] : object.dictionary())
        dict[key] = Encode(*value);
      // A dictionary {"$date": 5} is written as {"$dict": {"$date": 5}} and so does not come back
      // as a date.
      if (LooksLikeTag(object.dictionary()))
        return json{{"$dict", dict}};
      return dict;
    }
  }
  return nullptr;
}

// Declared ahead because Decode and DecodeObject call each other.
ObjectPtr Decode(const json& value);

std::optional<Object::Dictionary> DecodeObject(const json& value) {
  Object::Dictionary dictionary;
  for (const auto& [key, child] : value.items()) {
    ObjectPtr decoded = Decode(child);
    if (!decoded)
      return std::nullopt;
    dictionary.emplace(key, std::move(decoded));
  }
  return dictionary;
}

ObjectPtr Decode(const json& value) {
  switch (value.type()) {
    case json::value_t::boolean:
      return Object::Boolean(value.get<bool>());
    case json::value_t::number_integer:
      return Object::Integer(value.get<int64_t>());
    // The parser gives non-negative whole numbers this type, so a plain 5 arrives here. Those
    // above INT64_MAX become reals, with a double's precision.
    case json::value_t::number_unsigned:
      if (value.get<uint64_t>() > static_cast<uint64_t>(INT64_MAX))
        return Object::Real(value.get<double>());
      return Object::Integer(value.get<int64_t>());
    case json::value_t::number_float:
      // Beyond a double's range: would be written back as null.
      if (!std::isfinite(value.get<double>()))
        return nullptr;
      return Object::Real(value.get<double>());
    case json::value_t::string:
      return Object::String(value.get<std::string>());
    case json::value_t::array: {
      Object::Array array;
      for (const json& element : value) {
        ObjectPtr decoded = Decode(element);
        if (!decoded)
          return nullptr;
        array.push_back(std::move(decoded));
      }
      return Object::MakeArray(std::move(array));
    }
    case json::value_t::object: {
      if (value.size() == 1) {
        const std::string& tag = value.begin().key();
        const json& body = value.begin().value();
        if (tag == "$data" && body.is_string()) {
          auto bytes = Base64Decode(body.get<std::string>());
          return bytes ? Object::Data(std::move(*bytes)) : nullptr;
        }
        if (tag == "$date" && body.is_number())
          return std::isfinite(body.get<double>())
                     ? Object::Date(body.get<double>())
                     : nullptr;
        // The body goes straight to DecodeObject, not Decode, so that its own single key is not
        // taken for a tag again.
        if (tag == "$dict" && body.is_object()) {
          auto dict = DecodeObject(body);
          return dict ? Object::MakeDictionary(std::move(*dict)) : nullptr;
        }
      }
      // One-key objects with an unknown tag, or a body of the wrong type, also end here and are
      // read as ordinary dictionaries.
      auto dict = DecodeObject(value);
      return dict ? Object::MakeDictionary(std::move(*dict)) : nullptr;
    }
    default:
      return nullptr;
  }
}

}  // namespace

std::string EncodeDictionary(const Object::Dictionary& dictionary) {
  // Compact: an indent per level would grow the file with the square of its
  // depth.
  // Text that is not UTF-8 is written with replacement characters rather
  // than failing the write.
  return Encode(*Object::MakeDictionary(dictionary))
      .dump(-1, ' ', false, json::error_handler_t::replace);
}

std::optional<Object::Dictionary> DecodeDictionary(const std::string& text) {
  // The parser itself keeps its own stack; the cap protects the recursive
  // decoding below. A value too deep is dropped at once and fails the file.
  bool too_deep = false;
  const json::parser_callback_t limit =
      [&too_deep](int depth, json::parse_event_t event, json&) {
        if (event == json::parse_event_t::object_start ||
            event == json::parse_event_t::array_start) {
          // The outermost container has depth 0, so 32 nested levels pass and the 33rd sets the
          // flag. Tag objects count as levels too.
          too_deep |= depth >= kMaxDepth;
        }
        return !too_deep;
      };
  const json parsed = json::parse(text, limit, /*allow_exceptions=*/false);
  // Without exceptions a syntax error yields a discarded value, which is not an object and fails
  // here.
  if (too_deep || !parsed.is_object())
    return std::nullopt;
  ObjectPtr decoded = Decode(parsed);
  // An object at the top may still be a tag: {"$date": 5} decodes to a date and is refused.
  if (!decoded || decoded->kind() != Object::Kind::kDictionary)
    return std::nullopt;
  return decoded->dictionary();
}

}  // namespace defaults
