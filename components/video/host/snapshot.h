// The snapshot taker: keeps a copy of the last picture the video component
// delivered and writes it as a JPEG file when the application asks (from its
// window, a scripting command or the phone's snapshot action). The picture
// survives a disconnection. Host main thread.
#ifndef COMPONENTS_VIDEO_HOST_SNAPSHOT_H_
#define COMPONENTS_VIDEO_HOST_SNAPSHOT_H_

#include "base/file_path.h"
#include "components/video/VideoFrameData.h"
#include "components/video/host/video_component.h"

namespace component {

class Snapshot : public VideoComponent::Observer {
 public:
  Snapshot();
  virtual ~Snapshot();

  Snapshot(const Snapshot&) = delete;
  Snapshot& operator=(const Snapshot&) = delete;

  // Copies the whole picture.
  void videoComponentHasFrame(VideoComponent* sender,
                              const VideoFrameData& frame) override;

  // Writes the last picture, as delivered (turned), to `path` as a JPEG,
  // replacing any file there. False, logged, when nothing was written: no
  // picture yet, or the file could not be written.
  bool MakeSnapshot(const FilePath& path);

 private:
  bool DoMakeSnapshot(const VideoFrameData& frame);

  FilePath target_path_;
  VideoFrameData last_frame_;
};

}  // namespace component

#endif  // COMPONENTS_VIDEO_HOST_SNAPSHOT_H_
