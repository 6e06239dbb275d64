/*
 * Turns the capture devices into a tree of settings objects and reads such trees back from the
 * store. The readers check the kind of each value, because the store may hold anything.
 * StoredCameras passes on only dictionaries, and CameraField relies on that: it opens its argument
 * as a dictionary without asking.
 */
#include "LumoraiPhone/Sources/video/camera_descriptions.h"

#include "LumoraiPhone/Sources/Settings.h"
#include "platform/avcapture/camera_backend.h"
#include "platform/avcapture/capture_device.h"

namespace phone {

defaults::ObjectPtr DescribeCameras(const std::vector<std::string>& presets) {
  using defaults::Object;
  Object::Array cameras;
  for (avcapture::CaptureDevice* device : avcapture::CaptureDevice::Devices()) {
    Object::Dictionary camera = {
        {kSourceAttributeUID, Object::String(device->unique_id())},
        {kSourceAttributeName, Object::String(device->localized_name())},
        {kSourceAttributeModelID, Object::String(device->model_id())},
        {kSourceAttributePosition,
         Object::Integer(static_cast<int>(device->position()))},
        {kSourceAttributeHasTorch, Object::Boolean(device->has_torch())},
    };
    Object::Array supported;
    for (const std::string& preset : presets) {
      avcapture::Dimensions size;
      // A preset needs both the device's support and known dimensions, so each name in the list
      // also has a size in the same dictionary.
      if (!device->SupportsSessionPreset(preset) ||
          !avcapture::PresetDimensions(preset, &size))
        continue;
      supported.push_back(Object::String(preset));
      // The size lies under the preset's own name, where the video component looks it up when it
      // describes the cameras to an older host.
      camera[preset] = Settings::PresetSizeData(size.width, size.height);
    }
    camera[kSourceAttributePresets] = Object::MakeArray(std::move(supported));
    cameras.push_back(Object::MakeDictionary(std::move(camera)));
  }
  return Object::MakeArray(std::move(cameras));
}

std::vector<defaults::ObjectPtr> StoredCameras() {
  using defaults::Object;
  std::vector<defaults::ObjectPtr> cameras;
  defaults::ObjectPtr stored = Settings::arrayForKey(kSettingVideoHardwareInfo);
  // A missing setting and one of the wrong kind both count as no cameras.
  if (!stored || stored->kind() != Object::Kind::kArray)
    return cameras;
  for (const defaults::ObjectPtr& camera : stored->array()) {
    if (camera && camera->kind() == Object::Kind::kDictionary)
      cameras.push_back(camera);
  }
  return cameras;
}

const defaults::Object* CameraField(const defaults::Object& camera,
                                    const std::string& key,
                                    defaults::Object::Kind kind) {
  const defaults::Object::Dictionary& fields = camera.dictionary();
  auto it = fields.find(key);
  // The result points into the description and is valid only as long as that is kept. A null entry
  // is treated like a missing one.
  return it != fields.end() && it->second && it->second->kind() == kind
             ? it->second.get()
             : nullptr;
}

std::string CameraString(const defaults::Object& camera,
                         const std::string& key) {
  const defaults::Object* value =
      CameraField(camera, key, defaults::Object::Kind::kString);
  // Callers cannot tell a missing string from an empty one.
  return value ? value->string() : std::string();
}

std::vector<std::string> CameraPresets(const defaults::Object& camera) {
  using defaults::Object;
  std::vector<std::string> presets;
  const Object* list =
      CameraField(camera, kSourceAttributePresets, Object::Kind::kArray);
  if (!list)
    return presets;
  for (const defaults::ObjectPtr& preset : list->array()) {
    if (preset && preset->kind() == Object::Kind::kString)
      presets.push_back(preset->string());
  }
  return presets;
}

}  // namespace phone
