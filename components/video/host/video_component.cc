/*
 * Answers the phone's source information with the one format the host takes, and turns incoming
 * JPEG messages into pictures for the observers. The version seen at connection time picks the
 * message forms for both directions. A picture passes through decoding, an optional turn and an
 * optional mirroring, and the first step that fails drops it without telling the observers.
 */
#include "components/video/host/video_component.h"

#include "base/four_char_code.h"
#include "base/logging.h"
#include "base/values.h"
#include "base/version.h"
#include "components/message_bytes.h"
#include "components/message_parser.h"
#include "components/video/jpeg_video_decoder.h"
#include "components/video/quartz_video_rotator.h"
#include "components/video/video_frame_utils.h"
#include "components/video/video_messages.h"
#include "components/video_parsers.h"
#include "transport/transport_constants.h"

namespace component {

namespace {

constexpr uint32 kJpegFormat = base::FourCharCode("jpeg");

}  // namespace

VideoComponent::VideoComponent(transport::Transport* transport, unsigned int id)
    : TransportObserverImpl(transport, id),
      rotator_(std::make_unique<QuartzVideoRotator>()) {}

VideoComponent::~VideoComponent() = default;

void VideoComponent::transportDidConnect(transport::Transport* transport) {
  const base::Version* version = transport->GetClientVersion();
  // A phone without a known version gets the older forms; a version equal to the threshold already
  // gets the newer ones.
  use_newer_forms_ =
      version && version->CompareToString(transport::kNewerFormsVersion) >= 0;
}

void VideoComponent::transportDidReceiveMessage(
    transport::Transport* /*transport*/,
    unsigned int /*id*/,
    const std::vector<signed char>& payload) {
  MessageParser msg(reinterpret_cast<const char*>(payload.data()),
                    static_cast<int>(payload.size()), false);
  switch (msg.type()) {
    case kVideoSourceInfoMessage:
      OnSourceInfo(&msg);
      break;
    case kVideoFrameMessage:
      OnFrame(&msg);
      break;
  }
}

void VideoComponent::OnSourceInfo(MessageParser* msg) {
  LOG(INFO) << "Received source info";
  source_info_.reset();
  // The older form lists the phone's cameras, which the host has no use for.
  if (use_newer_forms_) {
    source_info_.reset(msg->ReadDictionaryValue());
    if (!source_info_)
      LOG(ERROR) << "Couldn't read message info";
  }
  // The answer goes out even when the dictionary could not be read, because nothing in it depends
  // on what the phone sent.
  SendCapabilities();
}

// The newer form is a dictionary with a list of profile names and, under each name, that profile's
// details. The older form is a bare list of format codes. release() hands each nested value over
// to the container it is set in.
void VideoComponent::SendCapabilities() {
  MessageParser msg(kVideoCapabilityListMessage);
  if (use_newer_forms_) {
    LOG(INFO) << "Sending capabilities...";
    DictionaryValue capabilities;
    auto profiles = std::make_unique<ListValue>();
    profiles->Append(Value::CreateStringValue(kJpegProfile));
    capabilities.Set(kVideoProfileListKey, profiles.release());
    auto jpeg = std::make_unique<DictionaryValue>();
    jpeg->SetString(kVideoProfileIdKey, kJpegProfile);
    jpeg->SetInteger(kVideoFormatIdKey, static_cast<int>(kJpegFormat));
    capabilities.Set(kJpegProfile, jpeg.release());
    msg.WriteValue(capabilities);
  } else {
    LOG(INFO) << "Sending capabilities... (old format)";
    VideoCapabilityListParser::Write(&msg, {kJpegFormat});
  }
  if (transport()->IsConnected())
    transport()->SendMsg(msg_id(), MessageBytes(msg), -1);
}

void VideoComponent::OnFrame(MessageParser* msg) {
  VideoFrameData frame;
  if (use_newer_forms_) {
    if (!ReadVideoFrame(msg, &frame)) {
      LOG(ERROR) << "Couldn't read message info";
      return;
    }
  } else {
    VideoFrameDataParser::Read(msg, &frame);
  }
  const VideoFrameData* picture = DecodePicture(frame);
  if (!picture)
    return;
  FOR_EACH_OBSERVER(Observer, observers_,
                    videoComponentHasFrame(this, *picture));
}

// The result points into a member that the next picture overwrites, so it is good only until the
// next call.
const VideoFrameData* VideoComponent::DecodePicture(const VideoFrameData& in) {
  if (in.format != kJpegFormat)
    return nullptr;
  if (!decoder_)
    decoder_ = std::make_unique<JPEGVideoDecoder>();
  if (!decoder_->Decode(in, decoded_))
    return nullptr;
  const VideoFrameData* picture = &decoded_;
  if (in.flags & kRotateFlagsMask) {
    if (!rotator_->Convert(decoded_, turned_))
      return nullptr;
    picture = &turned_;
  }
  if (mirror_) {
    // mirrored_ is reused, so the picture's details are carried over for every picture before the
    // flip. They come from the turned picture if there was a turn.
    mirrored_.key_frame = picture->key_frame;
    mirrored_.flags = picture->flags;
    mirrored_.timestamp = picture->timestamp;
    if (!FlipFrameX(*picture, mirrored_))
      return nullptr;
    picture = &mirrored_;
  }
  return picture;
}

}  // namespace component
