/*
 * Checks the typed address and port texts and converts them to numbers and back. portVal goes
 * through isValidPort first, while addrVal takes inet_pton's own verdict and does not call
 * isValidAddress. Addresses stay in network order throughout, but ports are plain host-order
 * numbers.
 */
#include "LumoraiPhone/Sources/app/NSString+INETSupport.h"

#include <arpa/inet.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace phone {
namespace {

bool IsAscii(const std::string& text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) > 0x7f)
      return false;
  }
  return true;
}

// The whole text as a base-10 integer; leading spaces and a sign allowed.
bool ReadInteger(const std::string& text, long* value) {
  // strtol stops at an embedded null, so "80" followed by a null and more text would otherwise
  // pass as 80.
  if (text.empty() || text.find('\0') != std::string::npos)
    return false;
  // strtol does not clear errno on success, and an old value would fail a good number below.
  errno = 0;
  char* end = nullptr;
  *value = std::strtol(text.c_str(), &end, 10);
  return errno == 0 && end != text.c_str() && *end == '\0';
}

}  // namespace

bool isValidAddress(const std::string& text) {
  if (text.empty() || !IsAscii(text) || text.find('\0') != std::string::npos)
    return false;
  int parts[4];
  char trailing;
  if (std::sscanf(text.c_str(), "%3d.%3d.%3d.%3d%c", &parts[0], &parts[1],
                  &parts[2], &parts[3], &trailing) != 4)
    return false;
  for (int part : parts) {
    if (part < 0 || part > 255)
      return false;
  }
  return true;
}

bool isValidPort(const std::string& text) {
  if (text.empty())
    return true;
  long value = 0;
  return IsAscii(text) && ReadInteger(text, &value) && value >= 1 &&
         value <= 65535;
}

int addrVal(const std::string& text, uint32_t* address) {
  in_addr converted;
  if (text.empty() || !IsAscii(text) ||
      inet_pton(AF_INET, text.c_str(), &converted) != 1)
    return -1;
  *address = converted.s_addr;
  return 4;
}

int portVal(const std::string& text, uint16_t* port) {
  if (!isValidPort(text))
    return -1;
  long value = 0;
  // An empty text is a valid port but no integer; value then stays 0.
  if (!text.empty())
    ReadInteger(text, &value);
  *port = static_cast<uint16_t>(value);
  return 2;
}

std::optional<std::string> stringWithIP(uint32_t address) {
  in_addr value;
  value.s_addr = address;
  char text[INET_ADDRSTRLEN];
  if (!inet_ntop(AF_INET, &value, text, sizeof(text)) || !text[0])
    return std::nullopt;
  return std::string(text);
}

std::string stringWithPort(uint16_t port) {
  return std::to_string(port);
}

}  // namespace phone
