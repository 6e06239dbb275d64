// Readers and writers of the older forms of the video channel's messages,
// which a peer older than "2.0" speaks: the capability list, the picture,
// the source information (cameras with their resolutions, each an embedded
// message) and the source selection. Shared by both programs.
#ifndef COMPONENTS_VIDEO_PARSERS_H_
#define COMPONENTS_VIDEO_PARSERS_H_

#include <vector>

#include "components/video/VideoFrameData.h"
#include "components/video/video_source_caps.h"

namespace component {

class MessageParser;

class VideoCapabilityListParser {
 public:
  // One tag 1 per format code, in order.
  static bool Write(MessageParser* msg, const std::vector<unsigned int>& codes);
  // Appends each tag 1; true when the list is not empty.
  static bool Read(MessageParser* msg, std::vector<unsigned int>* codes);
};

class VideoFrameDataParser {
 public:
  // Tags 1 width, 2 height, 4 key frame, 3 format, 5 data, 6 flags.
  static bool Write(MessageParser* msg, const VideoFrameData& frame);
  // Always true; fields that are absent keep their values, and data that
  // cannot be read is left empty.
  static bool Read(MessageParser* msg, VideoFrameData* frame);
};

class VideoSourceResolutionParser {
 public:
  // Tags 1 width, 2 height.
  static bool Write(MessageParser* msg, const VideoSourceResolution& res);
  // True when two words were read.
  static bool Read(MessageParser* msg, VideoSourceResolution* res);
};

class VideoSourceSelectParser {
 public:
  // Tags 1 first, 2 second.
  static bool Write(MessageParser* msg, const VideoSourceSelect& select);
  // True when two words were read.
  static bool Read(MessageParser* msg, VideoSourceSelect* select);
};

class VideoSourceCapsParser {
 public:
  // Tag 1 the name (only when not empty), tag 2 the position, then one
  // embedded tag 3 per resolution.
  static bool Write(MessageParser* msg, const VideoSourceCaps& caps);
  // True when at least one resolution was read; reading stops at the first
  // resolution that cannot be read, which is not kept.
  static bool Read(MessageParser* msg, VideoSourceCaps* caps);
};

class VideoSourceInfoParser {
 public:
  // One embedded tag 1 per camera.
  static bool Write(MessageParser* msg,
                    const std::vector<VideoSourceCaps>& cameras);
  // True when at least one camera was read; reading stops at the first
  // camera that cannot be read, which is not kept.
  static bool Read(MessageParser* msg, std::vector<VideoSourceCaps>* cameras);
};

}  // namespace component

#endif  // COMPONENTS_VIDEO_PARSERS_H_
