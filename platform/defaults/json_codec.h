// The file form of the store: JSON, with byte data and dates as one-key
// tagged objects ({"$data": base64}, {"$date": seconds}). A dictionary that
// could be mistaken for a tag is wrapped as {"$dict": {...}}.
#ifndef PLATFORM_DEFAULTS_JSON_CODEC_H_
#define PLATFORM_DEFAULTS_JSON_CODEC_H_

#include <optional>
#include <string>

#include "platform/defaults/object.h"

namespace defaults {

// Deepest nesting of arrays and dictionaries a file may hold: decoding
// recurses, so a planted deep file must not exhaust the stack.
inline constexpr int kMaxDepth = 32;

// Compact JSON, no indent.
std::string EncodeDictionary(const Object::Dictionary& dictionary);
// Null when |text| is not a dictionary of this form or nests deeper than
// kMaxDepth.
std::optional<Object::Dictionary> DecodeDictionary(const std::string& text);

}  // namespace defaults

#endif  // PLATFORM_DEFAULTS_JSON_CODEC_H_
