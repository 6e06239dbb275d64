/*
 * Keeps the latest delivered picture and writes it out as a JPEG on request. The kept pixels are
 * wrapped in an image and encoded before the target is opened, so a picture that can't be encoded
 * leaves an existing file untouched.
 */
#include "components/video/host/snapshot.h"

#include <stdio.h>

#include <memory>
#include <optional>
#include <vector>

#include "base/file_util.h"
#include "base/logging.h"
#include "base/quartz_utils.h"
#include "components/video/frame_image.h"

namespace component {

namespace {

constexpr float kSnapshotJPEGQuality = 0.85f;

// False, with no partial file left behind, when the bytes did not all reach
// the disk.
bool WriteWholeFile(const FilePath& path, const std::vector<char>& bytes) {
  FILE* file = file_util::OpenFile(path, "wb");
  if (!file)
    return false;
  const bool written =
      fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // fclose writes out what fwrite left buffered, so a full disk may show up only here. It stands
  // first in the condition so that the file is closed after a short write too.
  if (fclose(file) == 0 && written)
    return true;
  file_util::RemoveFile(path);
  return false;
}

}  // namespace

Snapshot::Snapshot() = default;

Snapshot::~Snapshot() = default;

void Snapshot::videoComponentHasFrame(VideoComponent* /*sender*/,
                                      const VideoFrameData& frame) {
  last_frame_ = frame;
}

bool Snapshot::MakeSnapshot(const FilePath& path) {
  target_path_ = path;
  return DoMakeSnapshot(last_frame_);
}

bool Snapshot::DoMakeSnapshot(const VideoFrameData& frame) {
  std::unique_ptr<cg::Image> image = CreateImageOverFrame(frame);
  std::optional<std::vector<char>> jpeg;
  if (image)
    jpeg = quartz_utils::JPEGRepresentation(image.get(), kSnapshotJPEGQuality);
  if (!jpeg || !WriteWholeFile(target_path_, *jpeg)) {
    LOG(INFO) << "Couldn't write image to disk";
    return false;
  }
  return true;
}

}  // namespace component
