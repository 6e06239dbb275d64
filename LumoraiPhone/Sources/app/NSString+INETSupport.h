// The checks and conversions of the manual connect form's address and port
// texts. Any thread.
#ifndef LUMORAIPHONE_SOURCES_APP_NSSTRING_INETSUPPORT_H_
#define LUMORAIPHONE_SOURCES_APP_NSSTRING_INETSUPPORT_H_

#include <cstdint>
#include <optional>
#include <string>

namespace phone {

// Four dotted numbers of at most three characters each, 0 to 255, nothing
// after them.
bool isValidAddress(const std::string& text);
// Empty, or a whole decimal integer (leading spaces and a sign allowed)
// from 1 to 65535.
bool isValidPort(const std::string& text);
// 4 with the address bytes in network order, -1 when the text does not
// convert.
int addrVal(const std::string& text, uint32_t* address);
// 2 with the port (0 for an empty text), -1 for an invalid port.
int portVal(const std::string& text, uint16_t* port);
// The dotted text of an address in network order; none when it does not
// convert.
std::optional<std::string> stringWithIP(uint32_t address);
std::string stringWithPort(uint16_t port);

}  // namespace phone

#endif  // LUMORAIPHONE_SOURCES_APP_NSSTRING_INETSUPPORT_H_
