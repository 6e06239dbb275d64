/*
 * Keeps the record time as a single 32-bit field; Write and Read must agree on tag 1, or the time
 * is lost.
 */
#include "components/action_parsers.h"

#include "components/message_parser.h"
#include "components/tagged_fields.h"

namespace component {

bool ActionSyncRecordTimeParser::Write(MessageParser* msg,
                                       unsigned int milliseconds) {
  return msg->WriteUInt32(1, milliseconds);
}

bool ActionSyncRecordTimeParser::Read(MessageParser* msg,
                                      unsigned int* milliseconds) {
  return ReadWordFields<1>(msg, {milliseconds}) >= 1;
}

}  // namespace component
