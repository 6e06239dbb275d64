// Readers and writers of the authorisation channel's fields: the phone's
// request (its UID and name) and the host's answer (1 accepted, 0 rejected).
// Shared by both programs.
#ifndef COMPONENTS_AUTH_PARSERS_H_
#define COMPONENTS_AUTH_PARSERS_H_

#include "components/auth/AuthData.h"

namespace component {

class MessageParser;

class AuthRequestParser {
 public:
  // Tag 1 the UID, tag 2 the name.
  static bool Write(MessageParser* msg, const AuthData& data);
  // True when two strings were read, in either order.
  static bool Read(MessageParser* msg, AuthData* data);
};

class AuthResponseParser {
 public:
  // Tag 1 the result.
  static bool Write(MessageParser* msg, unsigned int result);
  // True when a result was read.
  static bool Read(MessageParser* msg, unsigned int* result);
};

}  // namespace component

#endif  // COMPONENTS_AUTH_PARSERS_H_
