// Reader and writer of the action channel's record-time field: the
// milliseconds the host has recorded so far. Shared by both programs.
#ifndef COMPONENTS_ACTION_PARSERS_H_
#define COMPONENTS_ACTION_PARSERS_H_

namespace component {

class MessageParser;

class ActionSyncRecordTimeParser {
 public:
  // Tag 1 the milliseconds.
  static bool Write(MessageParser* msg, unsigned int milliseconds);
  // True when the milliseconds were read.
  static bool Read(MessageParser* msg, unsigned int* milliseconds);
};

}  // namespace component

#endif  // COMPONENTS_ACTION_PARSERS_H_
