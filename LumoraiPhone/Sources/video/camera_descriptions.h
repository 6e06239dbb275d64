// The cameras' description in the form the phone's camera detection stores
// under "VideoHardwareInfo": each camera of the capture layer, with those of
// the given presets that it supports and the size each one delivers; and
// the readers of the stored descriptions, which take whatever the store
// holds. Main thread only.
#ifndef LUMORAIPHONE_SOURCES_VIDEO_CAMERA_DESCRIPTIONS_H_
#define LUMORAIPHONE_SOURCES_VIDEO_CAMERA_DESCRIPTIONS_H_

#include <string>
#include <vector>

#include "platform/defaults/object.h"

namespace phone {

defaults::ObjectPtr DescribeCameras(const std::vector<std::string>& presets);

// The stored descriptions that are dictionaries, in stored order.
std::vector<defaults::ObjectPtr> StoredCameras();
// The field `key` of a description when it is of `kind`; else null.
const defaults::Object* CameraField(const defaults::Object& camera,
                                    const std::string& key,
                                    defaults::Object::Kind kind);
// Empty when the field is missing or no string.
std::string CameraString(const defaults::Object& camera,
                         const std::string& key);
// The camera's preset names that are strings, in stored order.
std::vector<std::string> CameraPresets(const defaults::Object& camera);

}  // namespace phone

#endif  // LUMORAIPHONE_SOURCES_VIDEO_CAMERA_DESCRIPTIONS_H_
