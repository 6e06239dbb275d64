/*
 * Builds and takes apart the handshake payload: fixed little-endian words in front, a serialized
 * dictionary behind them. The readers compare the payload's length with what they need before
 * touching it, so a short payload gives false or null instead of a read past its end. The payload
 * holds no count of its words, so whoever reads the dictionary has to supply its offset.
 */
#include "transport/handshake.h"

#include "base/stringprintf.h"
#include "base/values.h"
#include "base/version.h"
#include "components/message_parser.h"
#include "transport/frame_format.h"
#include "transport/transport_constants.h"

namespace transport {

std::vector<signed char> EncodeHandshake(const std::vector<uint32_t>& prefix,
                                         const DictionaryValue* info) {
  std::vector<signed char> payload(prefix.size() * 4);
  for (size_t i = 0; i < prefix.size(); ++i)
    WriteLE32(reinterpret_cast<uint8_t*>(payload.data()) + i * 4, prefix[i]);
  if (info) {
    component::MessageParser block;
    block.WriteDictionaryValue(*info);
    payload.insert(payload.end(), block.data(), block.data() + block.size());
  }
  return payload;
}

bool ReadHandshakeWord(const std::vector<signed char>& payload,
                       size_t index,
                       uint32_t* word) {
  // The division rounds down, so a trailing partial word does not count: 11 bytes hold words 0 and
  // 1, and index 2 is refused.
  if (payload.size() / 4 <= index)
    return false;
  *word =
      ReadLE32(reinterpret_cast<const uint8_t*>(payload.data()) + index * 4);
  return true;
}

std::unique_ptr<base::Version> ReadHandshakeVersion(
    const std::vector<signed char>& payload) {
  uint32_t words[4];
  for (size_t i = 0; i < 4; ++i) {
    // Word 0 is the application id, so the version starts at index 1 and the payload needs at
    // least 20 bytes.
    if (!ReadHandshakeWord(payload, i + 1, &words[i]))
      return nullptr;
  }
  return std::unique_ptr<base::Version>(base::Version::GetVersionFromComponents(
      static_cast<unsigned short>(words[0]),
      static_cast<unsigned short>(words[1]),
      static_cast<unsigned short>(words[2]),
      static_cast<unsigned short>(words[3])));
}

std::unique_ptr<DictionaryValue> ReadHandshakeInfo(
    const std::vector<signed char>& payload,
    size_t offset) {
  // An offset equal to the size means that no block follows. The check also keeps the subtraction
  // below from wrapping around.
  if (payload.size() <= offset)
    return nullptr;
  component::MessageParser block(
      reinterpret_cast<const char*>(payload.data()) + offset,
      static_cast<int>(payload.size() - offset), true);
  return std::unique_ptr<DictionaryValue>(block.ReadDictionaryValue());
}

std::unique_ptr<DictionaryValue> CreateHandshakeInfo(
    uint32_t app_id,
    const VersionWords& version,
    const std::string& system_name,
    const std::string& system_version) {
  auto info = std::make_unique<DictionaryValue>();
  info->SetInteger(kTransportAppInfoAppIDKey, static_cast<int>(app_id));
  info->SetString(
      kTransportAppInfoAppVersionKey,
      base::StringPrintf("%d.%d.%d.%d", static_cast<int>(version[0]),
                         static_cast<int>(version[1]),
                         static_cast<int>(version[2]),
                         static_cast<int>(version[3])));
  info->SetString(kTransportAppInfoSystemNameKey, system_name);
  info->SetString(kTransportAppInfoSystemVersionKey, system_version);
  return info;
}

}  // namespace transport
