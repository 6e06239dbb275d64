// The messages of the video channel (component 13001) between host and
// phone in their newer forms, spoken when the peer's version is "2.0" or
// later: their types, dictionary keys, and the picture message (type 15)
// that the phone writes and the host reads: a picture dictionary followed by
// a data field with tag 0 holding the JPEG bytes. The older tagged forms are
// in components/video_parsers.h.
#ifndef COMPONENTS_VIDEO_VIDEO_MESSAGES_H_
#define COMPONENTS_VIDEO_VIDEO_MESSAGES_H_

#include "components/video/VideoFrameData.h"

namespace component {

class MessageParser;

enum VideoMessageType : unsigned {
  kVideoSourceInfoMessage = 4,
  kVideoFrameMessage = 15,
  kVideoCapabilityListMessage = 23,
};

inline constexpr char kVideoProfileListKey[] = "ProfileList";
inline constexpr char kVideoProfileIdKey[] = "ProfileID";
inline constexpr char kVideoFormatIdKey[] = "FormatID";
inline constexpr char kImageWidthKey[] = "ImageWidth";
inline constexpr char kImageHeightKey[] = "ImageHeight";
inline constexpr char kKeyFrameKey[] = "KeyFrame";
inline constexpr char kFlagsKey[] = "Flags";
inline constexpr char kStrideKey[] = "Stride";
inline constexpr char kVideoTimestampKey[] = "Timestamp";
inline constexpr char kSizeBytesKey[] = "SizeBytes";

// The one picture format of the system.
inline constexpr char kJpegProfile[] = "jpeg";

// Writes the body of a picture message for `frame` into `message` (made with
// type kVideoFrameMessage); false when a write failed.
bool WriteVideoFrame(const VideoFrameData& frame, MessageParser* message);

// Reads the body of a received picture message into `frame`: a key that is
// missing or holds another type leaves its field as it was, a missing data
// field leaves the data empty. False when there is no dictionary.
bool ReadVideoFrame(MessageParser* message, VideoFrameData* frame);

}  // namespace component

#endif  // COMPONENTS_VIDEO_VIDEO_MESSAGES_H_
