/*
 * Finds a preset's picture size by exact name in a small table; an unknown name returns false and
 * leaves `dimensions` as it was, so callers must check the result.
 */
#include "platform/avcapture/camera_backend.h"

namespace avcapture {

bool PresetDimensions(const std::string& preset, Dimensions* dimensions) {
  static const struct {
    const char* preset;
    Dimensions dimensions;
  } kSizes[] = {
      {kSessionPresetLow, {192, 144}},
      {kSessionPresetMedium, {480, 360}},
      {kSessionPresetHigh, {640, 480}},
      {kSessionPreset640x480, {640, 480}},
      {kSessionPreset1280x720, {1280, 720}},
  };
  for (const auto& size : kSizes) {
    if (preset == size.preset) {
      *dimensions = size.dimensions;
      return true;
    }
  }
  return false;
}

}  // namespace avcapture
