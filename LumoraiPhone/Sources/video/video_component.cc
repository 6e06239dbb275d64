/*
 * Sends camera pictures to the host as JPEG messages. On connection it describes its sources; the
 * host's capability list then selects the format and causes a recorder to be created and started.
 * Each recorded frame is copied, encoded and put in a one-place outbox under a lock, from which
 * the main run loop sends it. Pictures are dropped rather than queued, with at most one on its
 * way. Starting and stopping are posted to the main loop, and a new source takes effect when the
 * old recorder reports that it has stopped.
 */
#include "LumoraiPhone/Sources/video/video_component.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "LumoraiPhone/Sources/Settings.h"
#include "LumoraiPhone/Sources/base/Log.h"
#include "LumoraiPhone/Sources/transport/Transport.h"
#include "LumoraiPhone/Sources/video/camera_descriptions.h"
#include "base/four_char_code.h"
#include "base/logging.h"
#include "base/time.h"
#include "base/values.h"
#include "components/message_bytes.h"
#include "components/message_parser.h"
#include "components/video/JPEGVideoEncoder.h"
#include "components/video/video_messages.h"
#include "components/video_parsers.h"
#include "platform/cf/run_loop.h"

namespace phone {

namespace {

using defaults::Object;
using defaults::ObjectPtr;

constexpr uint32_t kJpegFormat = base::FourCharCode("jpeg");
// The flags of a front-camera picture: a half turn.
constexpr int kFrontCameraFlags = 2;

// The stored setting when it is a non-empty string.
std::string NonEmptySetting(const char* key) {
  ObjectPtr value = Settings::stringForKey(key);
  return value && value->kind() == Object::Kind::kString ? value->string()
                                                         : std::string();
}

void StoreSetting(const std::optional<std::string>& value, const char* key) {
  if (value)
    Settings::setString(*value, key);
  else
    Settings::removeObjectForKey(key);
}

// The camera buffer into `data` (resized only when its size changes): the
// '420v' descriptor and each plane with one copy, rows as far apart as the
// camera has them.
void CopyCameraBuffer(const avcapture::PixelBuffer& pixels,
                      std::vector<char>* data) {
  const uint8_t* base = pixels.base_address();
  data->resize(pixels.data_size());
  // Ends up as the smallest plane offset. With planes at 64 and 1000 it becomes 64, and the first
  // 64 bytes are copied last; a plane at offset 0 leaves nothing to copy there.
  size_t start = pixels.data_size();
  for (size_t plane = 0; plane < pixels.plane_count(); ++plane) {
    const size_t offset = pixels.plane_address(plane) - base;
    start = std::min(start, offset);
    // Each plane keeps its offset from the camera's buffer, so positions within the copy are the
    // same. Bytes between planes are not copied.
    std::memcpy(data->data() + offset, base + offset,
                pixels.plane_bytes_per_row(plane) * pixels.plane_height(plane));
  }
  // What lies before the first plane: the descriptor.
  std::memcpy(data->data(), base, start);
}

}  // namespace

VideoComponent::VideoComponent(BaseTransport* transport, uint32_t id)
    : BasePacketReceiver(transport, id),
      observers_(std::make_unique<ObserversList<VideoComponentObserver>>()),
      outbox_source_(
          std::make_unique<cf::RunLoopSource>(cf::RunLoop::Main(),
                                              [this] { SendOutbox(); })) {
  // The common modes let pictures go out in more than the loop's default mode.
  outbox_source_->Add({cf::kCommonModes});
}

VideoComponent::~VideoComponent() {
  // The observers can go first because releaseVideoUnit() clears the recorder's delegate before
  // stopping it, so no stop report comes back to look for them.
  observers_.reset();
  releaseVideoUnit();
}

void VideoComponent::addObserver(VideoComponentObserver* observer) {
  observers_->addObserver(observer);
}

void VideoComponent::removeObserver(VideoComponentObserver* observer) {
  observers_->removeObserver(observer);
}

void VideoComponent::changeSource(const std::optional<std::string>& source,
                                  const std::optional<std::string>& preset) {
  // An absent argument is not a change by itself, but once the other one differs both are
  // replaced. A new source without a preset therefore also clears the preset and removes its
  // stored setting.
  const bool differs =
      (source && source != source_) || (preset && preset != preset_);
  if (!differs)
    return;
  preset_ = preset;
  source_ = source;
  StoreSetting(source_, kSettingCameraUID);
  StoreSetting(preset_, kSettingCameraPreset);
  Settings::synchronize();
  // Only marks the change. The stop posted below leads to videoRecorderDidStop(), which builds the
  // new recorder.
  recreateUnit = true;
  stopVideo();
}

avcapture::PreviewLayer* VideoComponent::previewLayer() const {
  return videoUnit ? videoUnit->previewLayer() : nullptr;
}

cg::Size VideoComponent::videoDimensions() const {
  if (!videoUnit)
    return {};
  const avcapture::Dimensions dimensions = videoUnit->videoDimensions();
  return {static_cast<float>(dimensions.width),
          static_cast<float>(dimensions.height)};
}

bool VideoComponent::hasTorch() const {
  return videoUnit && videoUnit->hasTorch();
}

bool VideoComponent::torch() const {
  return videoUnit && videoUnit->torch();
}

void VideoComponent::setTorch(bool on) {
  if (videoUnit)
    videoUnit->setTorch(on);
}

void VideoComponent::transportDidConnect(BaseTransport* transport) {
  // Decided once per connection; the source info, the capability list and the pictures all follow
  // this choice.
  new_message_parser_ = HostSpeaksNewerForms(transport);
  connected = true;
  // A picture of the last connection may never have been reported as written, and its flag would
  // hold back all the new ones. The format 0 likewise keeps frames from being encoded until this
  // host has sent its list.
  sendingFrame = false;
  encode_format_ = 0;
  if (new_message_parser_)
    sendSourceInfo();
  else
    sendSourceInfo_old();
}

void VideoComponent::transportDidDisconnect(BaseTransport* /*transport*/) {
  // Cleared before the stop is posted: a start still in the queue then does nothing, and the stop
  // report releases the recorder.
  connected = false;
  sendingFrame = false;
  encode_format_ = 0;
  stopVideo();
}

void VideoComponent::connectionErrorWithCode(int /*code*/) {
  // The transport reports a disconnect after such an error, so these steps run twice for one loss
  // and must bear repeating.
  transportDidDisconnect(transport());
}

void VideoComponent::packetReceivedWithID(const std::vector<signed char>& data,
                                          uint32_t /*id*/) {
  component::MessageParser msg(reinterpret_cast<const char*>(data.data()),
                               static_cast<int>(data.size()), false);
  if (msg.type() == component::kVideoCapabilityListMessage)
    onCapabilityListMessage(&msg);
}

void VideoComponent::packetWrittenWithID(uint32_t /*id*/, long tag) {
  // Other messages carry a different tag and must not free the place of a picture still on its
  // way.
  if (tag == kPictureTag)
    sendingFrame = false;
}

void VideoComponent::sendSourceInfo() {
  component::MessageParser msg(component::kVideoSourceInfoMessage);
  msg.WriteDictionaryValue(DictionaryValue());
  send(component::MessageBytes(msg));
}

void VideoComponent::sendSourceInfo_old() {
  std::vector<component::VideoSourceCaps> sources;
  for (const ObjectPtr& camera : StoredCameras()) {
    component::VideoSourceCaps caps;
    caps.name = CameraString(*camera, kSourceAttributeName);
    const Object* position =
        CameraField(*camera, kSourceAttributePosition, Object::Kind::kInteger);
    // A stored position of 2 is sent as 1; any other value, or none, is sent as 0.
    caps.position = position && position->integer() == 2 ? 1 : 0;
    for (const std::string& preset : CameraPresets(*camera)) {
      // Only presets that delivered a picture have their size stored.
      auto size = camera->dictionary().find(preset);
      int32_t width;
      int32_t height;
      if (size != camera->dictionary().end() &&
          Settings::ReadPresetSize(size->second, &width, &height)) {
        caps.resolutions.push_back(
            {static_cast<uint32_t>(width), static_cast<uint32_t>(height)});
      }
    }
    // A camera with no stored sizes is still listed, with no resolutions.
    sources.push_back(std::move(caps));
  }
  component::MessageParser msg(component::kVideoSourceInfoMessage);
  const bool written = component::VideoSourceInfoParser::Write(&msg, sources);
  CHECK(written) << "Couldn't serrialize source info";
  send(component::MessageBytes(msg));
}

void VideoComponent::onCapabilityListMessage(component::MessageParser* msg) {
  if (new_message_parser_)
    parseCapabilityListMessage(msg);
  else
    parseCapabilityListMessage_old(msg);
  // Each list gets a new recorder, and createVideoUnit() stops and drops the one before it.
  if (readCameraSettings()) {
    createVideoUnit();
    startVideo();
  }
  // Until the first list has been handled, sendPictureMessage() drops whatever reaches it.
  canSendFrames = true;
}

void VideoComponent::parseCapabilityListMessage(component::MessageParser* msg) {
  std::unique_ptr<DictionaryValue> info(msg->ReadDictionaryValue());
  if (!info) {
    PHONE_LOG(kLogError, "Couldn't read message info");
    return;
  }
  current_profile_.clear();
  ListValue* profiles = nullptr;
  if (info->GetListWithoutPathExpansion(component::kVideoProfileListKey,
                                        &profiles)) {
    for (size_t i = 0; i < profiles->GetSize(); ++i) {
      // Entries that are not strings are skipped. If the JPEG profile is not among the rest, the
      // profile stays empty and the format is not changed.
      std::string profile;
      if (!profiles->GetString(i, &profile))
        continue;
      PHONE_LOG(kLogInfo, "Profile %s", profile.c_str());
      if (profile == component::kJpegProfile)
        current_profile_ = profile;
    }
  }
  PHONE_LOG(kLogInfo, "Select Profile: %s", current_profile_.c_str());
  DictionaryValue* profile = nullptr;
  int format;
  // The format id is read from the dictionary stored under the profile's own name. The host
  // chooses the number, and frames are encoded only if it equals kJpegFormat.
  if (!current_profile_.empty() &&
      info->GetDictionaryWithoutPathExpansion(current_profile_, &profile) &&
      profile->GetInteger(component::kVideoFormatIdKey, &format)) {
    encode_format_ = static_cast<uint32_t>(format);
  }
}

void VideoComponent::parseCapabilityListMessage_old(
    component::MessageParser* msg) {
  std::vector<unsigned int> codes;
  const bool read = component::VideoCapabilityListParser::Read(msg, &codes);
  CHECK(read && !codes.empty()) << "Couldn't parse capability list";
  if (std::find(codes.begin(), codes.end(), kJpegFormat) != codes.end())
    encode_format_ = kJpegFormat;
}

bool VideoComponent::readCameraSettings() {
  // Once both are known, from an earlier call or from changeSource(), the store is not asked
  // again.
  if (preset_ && source_)
    return true;
  const std::vector<ObjectPtr> cameras = StoredCameras();
  CHECK(!cameras.empty()) << "Couldn't find camera";
  if (cameras.empty())
    return false;
  // The first camera serves when no id is stored, or when the stored one matches none of the
  // cameras.
  ObjectPtr chosen = cameras.front();
  const std::string uid = NonEmptySetting(kSettingCameraUID);
  if (!uid.empty()) {
    for (const ObjectPtr& camera : cameras) {
      if (CameraString(*camera, kSourceAttributeUID) == uid) {
        chosen = camera;
        break;
      }
    }
  }
  source_ = CameraString(*chosen, kSourceAttributeUID);
  const std::vector<std::string> presets = CameraPresets(*chosen);
  const std::string wanted = NonEmptySetting(kSettingCameraPreset);
  // The stored preset counts only if the chosen camera lists it. If P is stored and the camera
  // lists Q and R, Q is taken, unless a preset was already set. With an empty list the preset may
  // stay unset, and the recorder is then given an empty name.
  if (!wanted.empty() &&
      std::find(presets.begin(), presets.end(), wanted) != presets.end()) {
    preset_ = wanted;
  }
  if (!preset_ && !presets.empty())
    preset_ = presets.front();
  return true;
}

void VideoComponent::createVideoUnit() {
  releaseVideoUnit();
  videoUnit = std::make_unique<VideoRecorder>(source_.value_or(std::string()),
                                              preset_.value_or(std::string()));
  videoUnit->setDelegate(this);
}

void VideoComponent::releaseVideoUnit() {
  if (!videoUnit)
    return;
  // Without a delegate the stop below cannot come back through videoRecorderDidStop(), which may
  // itself call this method.
  videoUnit->setDelegate(nullptr);
  // A recorder dropped while it runs stops with it.
  videoUnit->stop();
  videoUnit.reset();
}

void VideoComponent::startVideo() {
  PHONE_LOG(kLogInfo, "%s", "");
  PostToMain([this] { startVideoReal(); });
}

void VideoComponent::startVideoReal() {
  PHONE_LOG(kLogInfo, "%s", "");
  // Asked when the posted work runs, since the connection may have ended after startVideo() was
  // called.
  if (!connected)
    return;
  observers_->invokeAction(&VideoComponentObserver::videoComponentWillStart,
                           this);
  if (videoUnit)
    videoUnit->start();
}

void VideoComponent::stopVideo() {
  PHONE_LOG(kLogInfo, "Stop video");
  PostToMain([this] { stopVideoReal(); });
}

void VideoComponent::stopVideoReal() {
  PHONE_LOG(kLogInfo, "Stop video [Main thread]");
  observers_->invokeAction(&VideoComponentObserver::videoComponentWillStop,
                           this);
  if (videoUnit)
    videoUnit->stop();
}

void VideoComponent::videoRecorderDidStart(VideoRecorder* /*recorder*/) {
  PHONE_LOG(kLogInfo, "%s", "");
  observers_->invokeAction(&VideoComponentObserver::videoComponentDidStart,
                           this);
}

void VideoComponent::videoRecorderDidStop(VideoRecorder* /*recorder*/) {
  PHONE_LOG(kLogInfo, "%s", "");
  observers_->invokeAction(&VideoComponentObserver::videoComponentDidStop,
                           this);
  // The second half of changeSource(): the new recorder takes the source and preset set there, and
  // its start is posted.
  if (recreateUnit) {
    releaseVideoUnit();
    createVideoUnit();
    startVideo();
    recreateUnit = false;
  }
  // This also drops a recorder made just above; the start already posted for it finds `connected`
  // false and returns.
  if (!connected)
    releaseVideoUnit();
}

void VideoComponent::videoRecorder(
    VideoRecorder* recorder,
    const avcapture::SampleBuffer& sample_buffer) {
  // Checked before the copy, so frames cost next to nothing until the host has agreed on JPEG.
  if (encode_format_ != kJpegFormat)
    return;
  const avcapture::PixelBuffer* pixels = sample_buffer.image_buffer();
  const avcapture::FormatDescription& format =
      sample_buffer.format_description();
  // The frame is a member so that its buffer is used again for the next picture.
  component::VideoFrameData& frame = camera_frame_;
  frame.width = static_cast<uint32>(format.dimensions.width);
  frame.height = static_cast<uint32>(format.dimensions.height);
  frame.format = format.media_subtype;
  frame.key_frame = true;
  frame.timestamp = base::TimeTicks::Now().microseconds();
  // The planes may be read only while the buffer is locked. Copying them lets the camera have its
  // buffer back before the slower encoding starts.
  pixels->LockBaseAddress();
  CopyCameraBuffer(*pixels, &frame.data);
  pixels->UnlockBaseAddress();
  // Packed pictures may have gaps between rows; '420v' carries its row
  // bytes in its descriptor.
  frame.stride = pixels->plane_count() == 1
                     ? static_cast<int32>(pixels->plane_bytes_per_row(0))
                     : 0;
  frame.flags = recorder->isFrontCamera() ? kFrontCameraFlags : 0;

  if (!encoder_.Encode(frame, jpeg_))
    return;
  // The picture keeps the time at which its frame came in, not the time at which encoding ended.
  jpeg_.timestamp = frame.timestamp;
  // Either writer leaves its result in picture_message_, which is read below.
  const bool written =
      new_message_parser_ ? sendPicture(jpeg_) : sendPicture_old(jpeg_);
  if (!written)
    return;
  const auto* bytes =
      reinterpret_cast<const signed char*>(picture_message_.data());
  const size_t size = picture_message_.size();
  // The outbox's buffers take turns; room to spare lets each hold the next
  // picture of about the same size without growing.
  if (message_bytes_.capacity() < size)
    message_bytes_.reserve(2 * size);
  // Filled outside the lock, which then covers only a swap. As an example, a picture of 50,000
  // bytes in a new buffer reserves 100,000, and a following one of 60,000 fits without growing.
  message_bytes_.assign(bytes, bytes + size);
  {
    std::lock_guard<std::mutex> lock(outbox_lock_);
    // A picture not yet collected is replaced by the newer one, and its buffer comes back here to
    // be filled again.
    outbox_.swap(message_bytes_);
    outbox_full_ = true;
  }
  // Signalled after the lock is released, so the main loop need not wait for it.
  outbox_source_->Signal();
}

void VideoComponent::SendOutbox() {
  {
    std::lock_guard<std::mutex> lock(outbox_lock_);
    // The flag decides, not the size: after the swap below the outbox holds the bytes of an older
    // picture, which must not be sent again.
    if (!outbox_full_)
      return;
    outbox_.swap(sending_);
    outbox_full_ = false;
  }
  // Sent outside the lock, so a slow send does not hold up the next frame.
  sendPictureMessage(sending_);
}

bool VideoComponent::sendPicture(const component::VideoFrameData& jpeg) {
  picture_message_.Reset(component::kVideoFrameMessage);
  return component::WriteVideoFrame(jpeg, &picture_message_);
}

bool VideoComponent::sendPicture_old(const component::VideoFrameData& jpeg) {
  picture_message_.Reset(component::kVideoFrameMessage);
  return component::VideoFrameDataParser::Write(&picture_message_, jpeg);
}

void VideoComponent::sendPictureMessage(
    const std::vector<signed char>& message) {
  // The picture is dropped, not kept: by the time the line is free a newer frame will do better.
  if (sendingFrame || !canSendFrames)
    return;
  send(message, kPictureTimeout, kPictureTag);
  // Stays set until packetWrittenWithID() sees the picture's tag.
  sendingFrame = true;
}

void VideoComponent::PostToMain(std::function<void()> work) {
  // The queued work holds only a weak pointer, which expires with the component, so work that
  // captured `this` is skipped after destruction. This relies on the component being destroyed on
  // the main loop's thread, where it cannot happen between the check and the call.
  std::weak_ptr<int> alive = alive_;
  cf::RunLoop::Main()->Post([alive, work = std::move(work)] {
    if (alive.lock())
      work();
  });
}

}  // namespace phone
