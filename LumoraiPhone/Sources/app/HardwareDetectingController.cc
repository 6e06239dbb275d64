/*
 * Measures the picture size of each camera and preset by running short captures in turn.
 * viewWillAppear compares the stored description with the devices present and, if they differ,
 * calls next(), which starts one asynchronous probe and returns. The start notification records
 * the size and asks for a stop; the stop notification, a runtime error or the watchdog then leads
 * to ProbeEnded(), which calls next() again. sources_, presets_ and their indexes hold the
 * position between callbacks. When nothing is left, Complete() saves the result, tells the
 * application delegate and clears the state.
 */
#include "LumoraiPhone/Sources/app/HardwareDetectingController.h"

#include <functional>
#include <utility>

#include "LumoraiPhone/Sources/Settings.h"
#include "LumoraiPhone/Sources/UIDevice+Helpers.h"
#include "LumoraiPhone/Sources/app/LumoraAppDelegate.h"
#include "LumoraiPhone/Sources/base/Log.h"
#include "platform/avcapture/camera_backend.h"
#include "platform/cf/run_loop.h"

namespace phone {
namespace {

using defaults::Object;

// Hashes are compared only within one run, as the settings keep the identifiers themselves;
// std::hash need not give the same value in another run.
size_t IdentifierHash(const std::string& unique_id) {
  return std::hash<std::string>()(unique_id);
}

}  // namespace

HardwareDetectingController::HardwareDetectingController() {
  setTitle("Camera detection");
}

HardwareDetectingController::~HardwareDetectingController() {
  cleanup();
}

std::unique_ptr<uikit::View> HardwareDetectingController::loadView() {
  auto view = ViewController::loadView();
  textLabel_ = view->addSubview(
      std::make_unique<uikit::Label>(cg::Rect{40, 110, 400, 30}));
  textLabel_->setText("Looking at the cameras...");
  textLabel_->setCentered(true);
  progressView_ = view->addSubview(
      std::make_unique<uikit::ProgressView>(cg::Rect{90, 150, 300, 12}));
  return view;
}

void HardwareDetectingController::viewWillAppear(bool) {
  // progressView_ is set by loadView(), so the view is asked for before the bar is touched.
  view();
  progressView_->setProgress(0);
  // With nothing to probe, detection is done at once.
  if (needDetectHardware() && next())
    return;
  // hwinfo_ is created by next(), so here it means that detection was needed but found nothing to
  // probe, and Complete() replaces the old description with an empty list. Otherwise the stored
  // description still fits and stays untouched.
  if (hwinfo_)
    Complete();
  else if (LumoraAppDelegate* app = LumoraAppDelegate::instance())
    app->hardwareDetectionCompleted();
}

// The counts are compared first, then the identifier hashes of each side are folded with XOR,
// which ignores order: a, b and b, a both give h(a) ^ h(b). With no cameras and nothing stored
// both folds stay 0, so no detection is needed.
bool HardwareDetectingController::needDetectHardware() const {
  defaults::ObjectPtr stored = Settings::arrayForKey(kSettingVideoHardwareInfo);
  const Object::Array described = stored ? stored->array() : Object::Array();
  const std::vector<avcapture::CaptureDevice*> devices =
      avcapture::CaptureDevice::Devices();
  if (described.size() != devices.size())
    return true;
  size_t present = 0;
  for (const avcapture::CaptureDevice* device : devices)
    present ^= IdentifierHash(device->unique_id());
  size_t known = 0;
  for (const defaults::ObjectPtr& camera : described) {
    // An entry that is no dictionary, or has no string identifier, is hashed as an empty
    // identifier rather than skipped.
    std::string unique_id;
    if (camera && camera->kind() == Object::Kind::kDictionary) {
      const auto found = camera->dictionary().find(kSourceAttributeUID);
      if (found != camera->dictionary().end() && found->second &&
          found->second->kind() == Object::Kind::kString)
        unique_id = found->second->string();
    }
    known ^= IdentifierHash(unique_id);
  }
  return present != known;
}

std::vector<std::string> HardwareDetectingController::PresetsOf(
    const avcapture::CaptureDevice& device,
    bool log) {
  const bool multitasking = UIDevice::currentDevice().isMultitasking();
  // Without multitasking only the medium preset is a candidate, so a camera gets at most one
  // probe; with it there are up to three.
  const std::pair<const char*, bool> kCandidates[] = {
      {avcapture::kSessionPresetLow, multitasking},
      {avcapture::kSessionPresetMedium, true},
      {avcapture::kSessionPresetHigh, multitasking},
  };
  std::vector<std::string> presets;
  for (const auto& [preset, wanted] : kCandidates) {
    if (!wanted || !device.SupportsSessionPreset(preset))
      continue;
    if (log)
      PHONE_LOG(kLogInfo, "Supports %s", preset);
    presets.push_back(preset);
  }
  return presets;
}

// Moves on from the saved position until a probe is under way. True means that a later callback
// will reach ProbeEnded(); false means that all cameras are done.
bool HardwareDetectingController::next() {
  if (!hwinfo_)
    hwinfo_.emplace();
  if (!sources_) {
    sources_ = avcapture::CaptureDevice::Devices();
    source_index_ = 0;
  }
  for (;;) {
    if (source_index_ >= sources_->size())
      return false;
    // With two presets, the first call leaves preset_index_ at 0, the second makes it 1, and the
    // third makes it 2, which drops presets_ and moves on to the next camera.
    if (presets_) {
      ++preset_index_;
    } else {
      device_ = (*sources_)[source_index_];
      presets_ = PresetsOf(*device_, true);
      preset_index_ = 0;
      camera_entry_.reset();
    }
    if (preset_index_ >= presets_->size()) {
      // This camera is done.
      presets_.reset();
      ++source_index_;
      continue;
    }
    // One session serves all probes, so the observer is added just once.
    if (!session_) {
      session_ = std::make_shared<avcapture::CaptureSession>();
      addNotificationsObserver(session_.get(), this);
    }
    session_->set_session_preset((*presets_)[preset_index_]);
    avcapture::Error error;
    std::shared_ptr<avcapture::DeviceInput> input =
        avcapture::DeviceInput::Create(device_, &error);
    // A failed input costs only this preset: presets_ is still set, so the loop goes on with the
    // next index.
    if (!input) {
      PHONE_LOG(kLogError, "Couldn't create AVCaptureDeviceInput. Skip.\n%s",
                error.ToString().c_str());
      continue;
    }
    // The session is reused, so the former probe's input leaves before the new one joins.
    if (input_)
      session_->RemoveInput(input_.get());
    session_->AddInput(input);
    input_ = std::move(input);
    if (!preview_)
      preview_ = std::make_unique<avcapture::PreviewLayer>(session_.get());
    startRunningAsync(session_);
    cf::RunLoop* loop = cf::RunLoop::Current();
    // A session still running is stopped, and its stop notification ends the probe; for one not
    // running there is no stop to wait for, so the probe ends here.
    watchdog_ = std::make_unique<cf::RunLoopTimer>(
        loop, loop->Now() + cf::Seconds(kProbeTimeout), cf::Duration{}, [this] {
          PHONE_LOG(kLogWarning, "Camera probe timed out");
          if (session_ && session_->is_running())
            stopRunningAsync(session_);
          else
            ProbeEnded();
        });
    watchdog_->Add({cf::kCommonModes});
    return true;
  }
}

void HardwareDetectingController::fillAttributes(
    Object::Dictionary* camera,
    const std::string& unique_id) const {
  // When the camera has gone, the dictionary stays as passed in. The preset list holds what the
  // device supports, so a preset whose probe failed is listed too, only without a size.
  avcapture::CaptureDevice* device =
      avcapture::CaptureDevice::DeviceWithUniqueID(unique_id);
  if (!device) {
    PHONE_LOG(kLogInfo, "Couldn't find device with id '%s'", unique_id.c_str());
    return;
  }
  Object::Array presets;
  for (const std::string& preset : PresetsOf(*device, false))
    presets.push_back(Object::String(preset));
  (*camera)[kSourceAttributeUID] = Object::String(device->unique_id());
  (*camera)[kSourceAttributeName] = Object::String(device->localized_name());
  (*camera)[kSourceAttributeModelID] = Object::String(device->model_id());
  (*camera)[kSourceAttributePosition] =
      Object::Integer(static_cast<int>(device->position()));
  (*camera)[kSourceAttributeHasTorch] = Object::Boolean(device->has_torch());
  (*camera)[kSourceAttributePresets] = Object::MakeArray(std::move(presets));
}

// The preview goes before the session it was built on, and the observer is removed while the
// session still exists. source_index_ may stay, since next() zeroes it when it fills sources_
// again.
void HardwareDetectingController::cleanup() {
  watchdog_.reset();
  preview_.reset();
  if (session_) {
    removeNotificationsObserver(session_.get(), this);
    if (input_)
      session_->RemoveInput(input_.get());
  }
  session_.reset();
  input_.reset();
  device_ = nullptr;
  sources_.reset();
  presets_.reset();
  hwinfo_.reset();
  camera_entry_.reset();
}

void HardwareDetectingController::AVCaptureSessionRuntimeError(
    const avcapture::Notification& notification) {
  PHONE_LOG(kLogInfo, "AVCaptureSessionRuntimeError: %s",
            notification.description().c_str());
  if (!presets_)
    return;
  // A camera that could not start, or failed while running, gives no size
  // for this preset.
  if (session_->is_running())
    stopRunningAsync(session_);
  else
    ProbeEnded();
}

void HardwareDetectingController::AVCaptureSessionDidStartRunning(
    const avcapture::Notification&) {
  PHONE_LOG(kLogInfo, "AVCaptureSessionDidStartRunning");
  // If a probe is under way but has no port to read, its watchdog ends it.
  if (!presets_ || !input_ || input_->ports().empty())
    return;
  const std::optional<avcapture::FormatDescription>& format =
      input_->ports().front()->format_description();
  if (format) {
    const avcapture::Dimensions size = format->dimensions;
    const uint32_t subtype = format->media_subtype;
    PHONE_LOG(kLogInfo, "Video dimensions: (%d, %d)", size.width, size.height);
    // Prints the code's four bytes as characters, highest first: 0x34323076 gives '420v'.
    PHONE_LOG(kLogInfo, "Camera PixelFormat: '%c%c%c%c' (%#x)",
              static_cast<char>(subtype >> 24),
              static_cast<char>(subtype >> 16), static_cast<char>(subtype >> 8),
              static_cast<char>(subtype), subtype);
    if (!camera_entry_) {
      hwinfo_->emplace_back();
      fillAttributes(&hwinfo_->back(), device_->unique_id());
      // Kept as an index, since adding another camera's entry may move the vector's contents.
      camera_entry_ = hwinfo_->size() - 1;
    }
    (*hwinfo_)[*camera_entry_][(*presets_)[preset_index_]] =
        Settings::PresetSizeData(size.width, size.height);
  }
  // Stopped even without a format, because the stop notification is what brings on the next probe.
  stopRunningAsync(session_);
  const float cameras = static_cast<float>(sources_->size());
  // For the second of two cameras at the second of three presets: 1/2 + 1/3 * 1/2, about 0.67.
  progressView_->setProgress(static_cast<float>(source_index_) / cameras +
                             static_cast<float>(preset_index_) /
                                 static_cast<float>(presets_->size()) *
                                 (1 / cameras));
}

void HardwareDetectingController::AVCaptureSessionDidStopRunning(
    const avcapture::Notification&) {
  PHONE_LOG(kLogInfo, "AVCaptureSessionDidStopRunning");
  if (presets_)
    ProbeEnded();
}

void HardwareDetectingController::AVCaptureSessionWasInterrupted(
    const avcapture::Notification&) {
  PHONE_LOG(kLogInfo, "AVCaptureSessionWasInterrupted");
}

void HardwareDetectingController::AVCaptureSessionInterruptionEnded(
    const avcapture::Notification&) {
  PHONE_LOG(kLogInfo, "AVCaptureSessionInterruptionEnded");
}

void HardwareDetectingController::ProbeEnded() {
  watchdog_.reset();
  if (!next())
    Complete();
}

// A camera that delivered no size has no entry, so the stored count stays below the device count
// and needDetectHardware() will ask for detection again. The dictionaries are moved out of
// hwinfo_, which cleanup() then drops.
void HardwareDetectingController::Complete() {
  Object::Array cameras;
  for (Object::Dictionary& camera : *hwinfo_)
    cameras.push_back(Object::MakeDictionary(std::move(camera)));
  Settings::setArray(Object::MakeArray(std::move(cameras)),
                     kSettingVideoHardwareInfo);
  Settings::synchronize();
  if (LumoraAppDelegate* app = LumoraAppDelegate::instance())
    app->hardwareDetectionCompleted();
  cleanup();
}

}  // namespace phone
