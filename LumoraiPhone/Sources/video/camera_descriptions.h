// The cameras' description in the form the phone's camera detection stores
// under "VideoHardwareInfo": each camera of the capture layer, with those of
// the given presets that it supports and the size each one delivers. Main
// thread only.
#ifndef LUMORAIPHONE_SOURCES_VIDEO_CAMERA_DESCRIPTIONS_H_
#define LUMORAIPHONE_SOURCES_VIDEO_CAMERA_DESCRIPTIONS_H_

#include <string>
#include <vector>

#include "platform/defaults/object.h"

namespace phone {

defaults::ObjectPtr DescribeCameras(const std::vector<std::string>& presets);

}  // namespace phone

#endif  // LUMORAIPHONE_SOURCES_VIDEO_CAMERA_DESCRIPTIONS_H_
