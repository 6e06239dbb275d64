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
      if (!device->SupportsSessionPreset(preset) ||
          !avcapture::PresetDimensions(preset, &size))
        continue;
      supported.push_back(Object::String(preset));
      camera[preset] = Settings::PresetSizeData(size.width, size.height);
    }
    camera[kSourceAttributePresets] = Object::MakeArray(std::move(supported));
    cameras.push_back(Object::MakeDictionary(std::move(camera)));
  }
  return Object::MakeArray(std::move(cameras));
}

}  // namespace phone
