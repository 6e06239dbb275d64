// The handshake payload (message 3) that host and phone exchange first:
// little-endian prefix words (application id, four version words and, from
// the phone, a PIN word), then the sender's information block, a typeless
// message holding one dictionary. Both sides build and read it here.
#ifndef TRANSPORT_HANDSHAKE_H_
#define TRANSPORT_HANDSHAKE_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class DictionaryValue;

namespace base {
class Version;
}

namespace transport {

// Major, minor, patch and build.
using VersionWords = std::array<uint32_t, 4>;

// |prefix| as little-endian words, then the message bytes of |info| unless
// it is null.
std::vector<signed char> EncodeHandshake(const std::vector<uint32_t>& prefix,
                                         const DictionaryValue* info);

// Word |index| of |payload|; false when the payload ends before it.
bool ReadHandshakeWord(const std::vector<signed char>& payload,
                       size_t index,
                       uint32_t* word);

// The version of words 1 to 4: their low 16 bits, a 65535 ending it. Null
// when the payload is shorter than the five words.
std::unique_ptr<base::Version> ReadHandshakeVersion(
    const std::vector<signed char>& payload);

// The information block's dictionary from |offset| on; null when there is
// none or it cannot be read.
std::unique_ptr<DictionaryValue> ReadHandshakeInfo(
    const std::vector<signed char>& payload,
    size_t offset);

// The keys both programs send: the id, the version as "%d.%d.%d.%d", and the
// operating system's name and version.
std::unique_ptr<DictionaryValue> CreateHandshakeInfo(
    uint32_t app_id,
    const VersionWords& version,
    const std::string& system_name,
    const std::string& system_version);

}  // namespace transport

#endif  // TRANSPORT_HANDSHAKE_H_
