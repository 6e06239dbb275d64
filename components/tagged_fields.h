// The loop every tagged-field reader runs: known tags are read with the kind
// they demand, unknown ones are skipped, and the first field that cannot be
// read or skipped ends the message.
#ifndef COMPONENTS_TAGGED_FIELDS_H_
#define COMPONENTS_TAGGED_FIELDS_H_

#include <array>
#include <cstddef>

#include "components/message_parser.h"

namespace component {

enum class FieldRead { kRead, kUnknown, kFailed };

inline FieldRead AsFieldRead(bool read) {
  return read ? FieldRead::kRead : FieldRead::kFailed;
}

// Calls |read_field(tag)| for each tag of |msg| and returns how many fields
// it read.
template <typename ReadField>
int ReadTaggedFields(MessageParser* msg, ReadField read_field) {
  int count = 0;
  unsigned char tag;
  while (msg->ReadTag(&tag)) {
    const FieldRead result = read_field(tag);
    if (result == FieldRead::kRead)
      ++count;
    else if (result == FieldRead::kFailed || !msg->Skip())
      break;
  }
  return count;
}

// Reads word fields with tags 1 to N into |words[tag - 1]|, a repeated tag
// overwriting, and returns how many it read.
template <size_t N>
int ReadWordFields(MessageParser* msg,
                   const std::array<unsigned int*, N>& words) {
  return ReadTaggedFields(msg, [&](unsigned char tag) {
    if (tag < 1 || tag > N)
      return FieldRead::kUnknown;
    return AsFieldRead(msg->ReadUInt32(words[tag - 1]));
  });
}

}  // namespace component

#endif  // COMPONENTS_TAGGED_FIELDS_H_
