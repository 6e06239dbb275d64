/*
 * Takes a digitizer from its library to delivered frames in three steps: Open, then Start, then
 * Poll again and again. Open leaves the instance that the later steps use, and Start settles the
 * picture size against which Poll checks each frame. Poll keeps at most one of the digitizer's
 * buffers and gives it back on the next call. A step that fails returns at once and leaves what it
 * acquired in the members, where the destructor releases it.
 */
#include "tools/capture/digitizer_session.h"

#include "platform/toolbox/fixed_point.h"
#include "platform/toolbox/image_description.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/pascal_string.h"
#include "platform/toolbox/video_digitizer.h"

namespace {

constexpr toolbox::OSType k2vuy = toolbox::FourCC("2vuy");

std::string Failed(const char* what, toolbox::ComponentResult result) {
  return std::string(what) + " failed (" + std::to_string(result) + ")";
}

}  // namespace

DigitizerSession::DigitizerSession() = default;

// The instance is closed first, since it was given the time base and comes from the component. The
// null checks cover a session that stopped partway through Open or Start.
DigitizerSession::~DigitizerSession() {
  if (digitizer_) {
    toolbox::CloseComponent(digitizer_);
  }
  if (time_base_) {
    toolbox::DisposeTimeBase(time_base_);
  }
  if (component_) {
    toolbox::UnregisterComponent(component_);
  }
}

bool DigitizerSession::Open(const std::string& library_path,
                            std::string* error) {
  component_ = toolbox::RegisterComponentLibrary(library_path, error);
  if (!component_) {
    return false;
  }
  // Only the type is set; the zero fields match anything. The search starts at the head of the
  // list, and its result must be the component registered above.
  toolbox::Component digitizer = toolbox::FindNextComponent(
      nullptr, {toolbox::kVideoDigitizerComponentType, 0, 0, 0, 0});
  if (digitizer != component_) {
    *error = library_path + " holds no video digitizer";
    return false;
  }
  // Success is 0, so the branch runs only on an error; the calls below use the same form.
  if (toolbox::ComponentResult result =
          toolbox::OpenAComponent(component_, &digitizer_)) {
    *error = Failed("opening the digitizer", result);
    return false;
  }
  toolbox::Str255 name;
  uint32_t flags;
  // The name is optional: if the call fails, device_name_ stays empty and Open still succeeds.
  if (toolbox::VDGetDeviceNameAndFlags(digitizer_, name, &flags) ==
      toolbox::noErr) {
    device_name_ = toolbox::PascalToString(name);
  }
  return true;
}

bool DigitizerSession::Start(double frames_per_second, std::string* error) {
  if (toolbox::ComponentResult result =
          toolbox::VDSetCompressionOnOff(digitizer_, true)) {
    *error = Failed("set-compression-on-off", result);
    return false;
  }
  // The order is top, left, bottom, right, so the default size gives {0, 0, 240, 320}. The result
  // of the next call is not checked, and these bounds are the starting value.
  toolbox::Rect bounds{0, 0, static_cast<int16_t>(height_),
                       static_cast<int16_t>(width_)};
  toolbox::VDGetMaxSrcRect(digitizer_, 0, &bounds);
  if (toolbox::ComponentResult result =
          toolbox::VDSetCompression(digitizer_, k2vuy, 0, &bounds, 0, 0, 0)) {
    *error = Failed("set-compression", result);
    return false;
  }
  time_base_ = toolbox::NewTimeBase();
  // Rates are 16.16 fixed point: kFixedOne is 1.0, and 15 frames per second becomes 15 x 65536 =
  // 983040.
  toolbox::SetTimeBaseRate(time_base_, toolbox::kFixedOne);
  toolbox::VDSetTimeBase(digitizer_, time_base_);
  if (toolbox::ComponentResult result = toolbox::VDSetFrameRate(
          digitizer_, toolbox::X2Fix(frames_per_second))) {
    *error = Failed("set-frame-rate", result);
    return false;
  }

  // A digitizer without a description is accepted: the default size then stays and
  // has_description_ remains false. The handle is disposed of on both ways out.
  toolbox::ImageDescriptionHandle description = toolbox::NewHandleClear(0);
  if (description && toolbox::VDGetImageDescription(digitizer_, description) ==
                         toolbox::noErr) {
    const toolbox::ImageDescription* d =
        toolbox::ImageDescriptionOf(description);
    if (d->cType != k2vuy || d->width <= 0 || d->height <= 0) {
      *error = "the digitizer describes a picture other than '2vuy'";
      toolbox::DisposeHandle(description);
      return false;
    }
    width_ = d->width;
    height_ = d->height;
    has_description_ = true;
  }
  toolbox::DisposeHandle(description);
  return true;
}

DigitizerSession::PollResult DigitizerSession::Poll(Frame* frame,
                                                    std::string* error) {
  // Done before anything else, so the previous data ends here even if no new frame is due.
  if (last_frame_) {
    toolbox::VDReleaseCompressBuffer(digitizer_, last_frame_);
    last_frame_ = nullptr;
  }
  uint8_t queued;
  toolbox::Ptr data;
  long size;
  uint8_t similarity;
  toolbox::TimeRecord time;
  if (toolbox::ComponentResult result = toolbox::VDCompressDone(
          digitizer_, &queued, &data, &size, &similarity, &time)) {
    *error = Failed("compress-done", result);
    return PollResult::kError;
  }
  // No error but no data means that the next frame is not ready, and there is nothing to release
  // later.
  if (!data) {
    return PollResult::kNotDue;
  }
  // Stored before the size check, so a frame refused as too small is released as well.
  last_frame_ = data;
  // Two bytes per pixel: 320x240 needs 153,600 bytes. A larger buffer passes.
  if (size < static_cast<long>(width_) * height_ * 2) {
    *error = "a frame of " + std::to_string(size) + " bytes is too small";
    return PollResult::kError;
  }
  *frame = {data, size, time.value, time.scale};
  return PollResult::kFrame;
}
