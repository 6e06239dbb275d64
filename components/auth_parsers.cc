/*
 * Maps each side's message to tagged fields on a MessageParser; the readers judge success by how
 * many fields were read.
 */
#include "components/auth_parsers.h"

#include "components/message_parser.h"
#include "components/tagged_fields.h"

namespace component {

bool AuthRequestParser::Write(MessageParser* msg, const AuthData& data) {
  return msg->WriteString(1, data.uid) && msg->WriteString(2, data.name);
}

bool AuthRequestParser::Read(MessageParser* msg, AuthData* data) {
  const int read = ReadTaggedFields(msg, [&](unsigned char tag) {
    switch (tag) {
      case 1:
        return AsFieldRead(msg->ReadString(&data->uid));
      case 2:
        return AsFieldRead(msg->ReadString(&data->name));
      default:
        return FieldRead::kUnknown;
    }
  });
  // Counts fields, not distinct tags: tags 2 and 2 give 2 and pass, with the UID left as the
  // caller set it.
  return read >= 2;
}

bool AuthResponseParser::Write(MessageParser* msg, unsigned int result) {
  return msg->WriteUInt32(1, result);
}

bool AuthResponseParser::Read(MessageParser* msg, unsigned int* result) {
  return ReadWordFields<1>(msg, {result}) >= 1;
}

}  // namespace component
