// Feeds arbitrary text to the settings file's decoder: it must refuse or
// decode it without exhausting the stack, and what it decodes must encode
// and decode again to the same values.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/defaults/json_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  auto decoded = defaults::DecodeDictionary(text);
  if (!decoded)
    return 0;
  auto again = defaults::DecodeDictionary(defaults::EncodeDictionary(*decoded));
  if (!again || again->size() != decoded->size())
    abort();
  for (const auto& [key, value] : *decoded) {
    auto found = again->find(key);
    if (found == again->end() || !found->second->Equals(*value))
      abort();
  }
  return 0;
}
