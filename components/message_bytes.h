// The bytes a sender hands to the transport: a message's header word and
// payload, copied.
#ifndef COMPONENTS_MESSAGE_BYTES_H_
#define COMPONENTS_MESSAGE_BYTES_H_

#include <vector>

#include "components/message_parser.h"

namespace component {

inline std::vector<signed char> MessageBytes(const MessageParser& msg) {
  const signed char* data = reinterpret_cast<const signed char*>(msg.data());
  return std::vector<signed char>(data, data + msg.size());
}

}  // namespace component

#endif  // COMPONENTS_MESSAGE_BYTES_H_
