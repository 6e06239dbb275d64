/*
 * Turns the older video records into tagged fields and back. Writers emit their fields in a fixed
 * order and stop at the first failure, which can leave part of a record in the message. Most
 * readers hand ReadTaggedFields a callback that gets each tag, reads its value from the same
 * message and answers whether the field was read, unknown or failed; the two-word records use
 * ReadWordFields instead. Cameras and resolutions nest: each is written to an inner message of its
 * own, whose bytes become one field of the outer one. Readers do not clear the record they are
 * given, so old values remain where the message has none.
 */
#include "components/video_parsers.h"

#include "components/message_parser.h"
#include "components/tagged_fields.h"

namespace component {

namespace {

// Writes |record| into a typeless inner message and embeds it under |tag|.
template <typename Parser, typename Record>
bool WriteEmbeddedRecord(MessageParser* msg,
                         unsigned char tag,
                         const Record& record) {
  // Made without a type, so the reading side must open these bytes with `true` as the third
  // argument, as ReadEmbeddedRecord does.
  MessageParser inner;
  return Parser::Write(&inner, record) &&
         msg->WriteEmbedded(tag, inner.data(), static_cast<int>(inner.size()));
}

// Reads an embedded record and appends it to |records|; a record that
// cannot be read is not kept.
template <typename Parser, typename Record>
FieldRead ReadEmbeddedRecord(MessageParser* msg, std::vector<Record>* records) {
  const char* data = nullptr;
  int length = 0;
  if (!msg->ReadEmbedded(&data, &length))
    return FieldRead::kFailed;
  MessageParser inner(data, length, true);
  // Filled locally and appended only after Parser::Read accepts it, so a half-read record never
  // reaches the list.
  Record record;
  if (!Parser::Read(&inner, &record))
    return FieldRead::kFailed;
  records->push_back(std::move(record));
  return FieldRead::kRead;
}

}  // namespace

bool VideoCapabilityListParser::Write(MessageParser* msg,
                                      const std::vector<unsigned int>& codes) {
  for (unsigned int code : codes) {
    if (!msg->WriteUInt32(1, code))
      return false;
  }
  return true;
}

bool VideoCapabilityListParser::Read(MessageParser* msg,
                                     std::vector<unsigned int>* codes) {
  ReadTaggedFields(msg, [&](unsigned char tag) {
    // A message holding only tag 2, for example, adds nothing here and so ends with an empty list
    // and false.
    if (tag != 1)
      return FieldRead::kUnknown;
    unsigned int code;
    if (!msg->ReadUInt32(&code))
      return FieldRead::kFailed;
    codes->push_back(code);
    return FieldRead::kRead;
  });
  // Looks at the whole list, not at what this message added, so the caller has to pass an empty
  // list for the answer to speak of the message.
  return !codes->empty();
}

// Tag 4 is written before tag 3. Read picks the field by its tag, so it does not depend on this
// order. The signed flags travel as an unsigned word: -2 becomes 0xFFFFFFFE, and Read casts it
// back to -2.
bool VideoFrameDataParser::Write(MessageParser* msg,
                                 const VideoFrameData& frame) {
  return msg->WriteUInt32(1, frame.width) &&
         msg->WriteUInt32(2, frame.height) &&
         msg->WriteBool(4, frame.key_frame) &&
         msg->WriteUInt32(3, frame.format) &&
         msg->WriteData(5, frame.data.data(),
                        static_cast<int>(frame.data.size())) &&
         msg->WriteUInt32(6, static_cast<unsigned int>(frame.flags));
}

bool VideoFrameDataParser::Read(MessageParser* msg, VideoFrameData* frame) {
  ReadTaggedFields(msg, [&](unsigned char tag) {
    switch (tag) {
      case 1:
        return AsFieldRead(msg->ReadUInt32(&frame->width));
      case 2:
        return AsFieldRead(msg->ReadUInt32(&frame->height));
      case 3:
        return AsFieldRead(msg->ReadUInt32(&frame->format));
      case 4:
        return AsFieldRead(msg->ReadBool(&frame->key_frame));
      case 5: {
        const char* data = nullptr;
        int length = 0;
        if (!msg->ReadData(&data, &length)) {
          // A reused frame may still hold an earlier picture; without the clear its bytes would
          // pass for the data of this message.
          frame->data.clear();
          return FieldRead::kFailed;
        }
        // Copies the bytes, so the frame does not depend on the message's buffer afterwards.
        frame->data.assign(data, data + length);
        return FieldRead::kRead;
      }
      case 6: {
        // Read into a local because frame->flags is signed; a failed read then leaves the frame's
        // flags as they were.
        unsigned int flags;
        if (!msg->ReadUInt32(&flags))
          return FieldRead::kFailed;
        frame->flags = static_cast<int32>(flags);
        return FieldRead::kRead;
      }
      default:
        return FieldRead::kUnknown;
    }
  });
  return true;
}

bool VideoSourceResolutionParser::Write(MessageParser* msg,
                                        const VideoSourceResolution& res) {
  return msg->WriteUInt32(1, res.width) && msg->WriteUInt32(2, res.height);
}

bool VideoSourceResolutionParser::Read(MessageParser* msg,
                                       VideoSourceResolution* res) {
  // The place in the list ties a word to its tag: width to 1, height to 2. A message with only tag
  // 2 counts one word and gives false, although the height may already have been stored.
  return ReadWordFields<2>(msg, {&res->width, &res->height}) >= 2;
}

bool VideoSourceSelectParser::Write(MessageParser* msg,
                                    const VideoSourceSelect& select) {
  return msg->WriteUInt32(1, select.first) &&
         msg->WriteUInt32(2, select.second);
}

bool VideoSourceSelectParser::Read(MessageParser* msg,
                                   VideoSourceSelect* select) {
  return ReadWordFields<2>(msg, {&select->first, &select->second}) >= 2;
}

// True says only that the fields were written. A camera without resolutions is written too, but
// Read answers false for it, and in a camera list that ends the reading there.
bool VideoSourceCapsParser::Write(MessageParser* msg,
                                  const VideoSourceCaps& caps) {
  if (!caps.name.empty() && !msg->WriteString(1, caps.name))
    return false;
  if (!msg->WriteUInt32(2, caps.position))
    return false;
  for (const VideoSourceResolution& res : caps.resolutions) {
    if (!WriteEmbeddedRecord<VideoSourceResolutionParser>(msg, 3, res))
      return false;
  }
  return true;
}

bool VideoSourceCapsParser::Read(MessageParser* msg, VideoSourceCaps* caps) {
  ReadTaggedFields(msg, [&](unsigned char tag) {
    switch (tag) {
      case 1:
        return AsFieldRead(msg->ReadString(&caps->name));
      case 2:
        return AsFieldRead(msg->ReadUInt32(&caps->position));
      case 3:
        return ReadEmbeddedRecord<VideoSourceResolutionParser>(
            msg, &caps->resolutions);
      default:
        return FieldRead::kUnknown;
    }
  });
  // With 640x480 followed by a resolution that has just one word, the first is kept, the second
  // ends the reading, and the answer is still true.
  return !caps->resolutions.empty();
}

bool VideoSourceInfoParser::Write(MessageParser* msg,
                                  const std::vector<VideoSourceCaps>& cameras) {
  for (const VideoSourceCaps& caps : cameras) {
    if (!WriteEmbeddedRecord<VideoSourceCapsParser>(msg, 1, caps))
      return false;
  }
  return true;
}

bool VideoSourceInfoParser::Read(MessageParser* msg,
                                 std::vector<VideoSourceCaps>* cameras) {
  ReadTaggedFields(msg, [&](unsigned char tag) {
    if (tag != 1)
      return FieldRead::kUnknown;
    // Runs two levels down: this opens the camera's inner message, whose tag 3 fields open one
    // more inner message for each resolution.
    return ReadEmbeddedRecord<VideoSourceCapsParser>(msg, cameras);
  });
  return !cameras->empty();
}

}  // namespace component
