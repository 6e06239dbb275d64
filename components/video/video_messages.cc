/*
 * Carries a picture through a MessageParser as one dictionary value followed by one data field.
 * Both functions depend on that order: the reader asks for the dictionary first and only then for
 * a tag and its bytes. Writing stops at the first part that fails, while reading tolerates gaps
 * and refuses only a message without a dictionary.
 */
#include "components/video/video_messages.h"

#include <memory>

#include "base/values.h"
#include "components/message_parser.h"

namespace component {

bool WriteVideoFrame(const VideoFrameData& frame, MessageParser* message) {
  DictionaryValue info;
  // The casts keep the bit pattern: a width of 0xFFFFFFFF travels as -1 and the reader's cast back
  // to uint32 makes it 0xFFFFFFFF again.
  info.SetInteger(kImageWidthKey, static_cast<int>(frame.width));
  info.SetInteger(kImageHeightKey, static_cast<int>(frame.height));
  info.SetInteger(kVideoFormatIdKey, static_cast<int>(frame.format));
  info.SetInteger(kKeyFrameKey, frame.key_frame ? 1 : 0);
  info.SetInteger(kFlagsKey, frame.flags);
  info.SetInteger(kStrideKey, frame.stride);
  info.SetInt64(kVideoTimestampKey, frame.timestamp);
  info.SetInteger(kSizeBytesKey, static_cast<int>(frame.data.size()));
  return message->WriteValue(info) &&
         message->WriteData(0, frame.data.data(),
                            static_cast<int>(frame.data.size()));
}

bool ReadVideoFrame(MessageParser* message, VideoFrameData* frame) {
  std::unique_ptr<DictionaryValue> info(message->ReadDictionaryValue());
  if (!info)
    return false;
  // One variable serves all the integer keys. It is used only after a successful lookup, so a
  // missing key cannot pick up the number of the key before it.
  int value;
  if (info->GetInteger(kImageWidthKey, &value))
    frame->width = static_cast<uint32>(value);
  if (info->GetInteger(kImageHeightKey, &value))
    frame->height = static_cast<uint32>(value);
  if (info->GetInteger(kVideoFormatIdKey, &value))
    frame->format = static_cast<uint32>(value);
  if (info->GetInteger(kKeyFrameKey, &value))
    frame->key_frame = value != 0;
  if (info->GetInteger(kFlagsKey, &value))
    frame->flags = value;
  if (info->GetInteger(kStrideKey, &value))
    frame->stride = value;
  int64_t timestamp;
  if (info->GetInt64(kVideoTimestampKey, &timestamp))
    frame->timestamp = timestamp;
  unsigned char tag;
  const char* data;
  int length;
  // The tag has to be consumed before the data field can be read. The length comes from that
  // field, and assign() replaces bytes the frame already held.
  if (message->ReadTag(&tag) && message->ReadData(&data, &length))
    frame->data.assign(data, data + length);
  return true;
}

}  // namespace component
