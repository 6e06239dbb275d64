// The phone's end of the video channel (component 13001). Once the phone
// is authorised it announces its cameras, waits for the host's capability
// list, picks camera and preset from the settings, runs a camera recorder,
// codes each camera frame as JPEG on the recorder's queue and sends the
// pictures with at most one in flight, dropping those that come meanwhile.
// The camera screen and settings follow its start and stop through the
// observers and switch camera or preset through changeSource.
//
// Main thread, except videoRecorder:sampleBuffer:, which runs on the
// recorder's queue "VideoRecorderQueue" and hands only the finished
// message to the main thread.
#ifndef LUMORAIPHONE_SOURCES_VIDEO_VIDEO_COMPONENT_H_
#define LUMORAIPHONE_SOURCES_VIDEO_VIDEO_COMPONENT_H_

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "LumoraiPhone/Sources/ObserversList.h"
#include "LumoraiPhone/Sources/transport/BasePacketReceiver.h"
#include "LumoraiPhone/Sources/video/video_recorder.h"
#include "components/message_parser.h"
#include "components/video/JPEGVideoEncoder.h"
#include "components/video/VideoFrameData.h"
#include "platform/cf/run_loop_source.h"
#include "platform/cg/geometry.h"

namespace phone {

class VideoComponent;

class VideoComponentObserver {
 public:
  virtual void videoComponentWillStart(VideoComponent* /*component*/) {}
  virtual void videoComponentDidStart(VideoComponent* /*component*/) {}
  virtual void videoComponentWillStop(VideoComponent* /*component*/) {}
  virtual void videoComponentDidStop(VideoComponent* /*component*/) {}

 protected:
  virtual ~VideoComponentObserver() = default;
};

class VideoComponent : public BasePacketReceiver, public VideoRecorderDelegate {
 public:
  // Pictures wait at most this long for their write to begin.
  static constexpr double kPictureTimeout = 0.1;
  static constexpr long kPictureTag = 15;

  // Registers with `transport` under `id`; no recorder yet.
  VideoComponent(BaseTransport* transport, uint32_t id);
  ~VideoComponent() override;
  VideoComponent(const VideoComponent&) = delete;
  VideoComponent& operator=(const VideoComponent&) = delete;

  void addObserver(VideoComponentObserver* observer);
  void removeObserver(VideoComponentObserver* observer);

  // The chosen camera's unique id and preset; none until chosen.
  const std::optional<std::string>& source() const { return source_; }
  const std::optional<std::string>& preset() const { return preset_; }
  // Stores a different choice in the settings and restarts the camera on
  // a new recorder once the current one has stopped; the same choice does
  // nothing.
  void changeSource(const std::optional<std::string>& source,
                    const std::optional<std::string>& preset);

  // The recorder's; null, zero or false without one.
  avcapture::PreviewLayer* previewLayer() const;
  cg::Size videoDimensions() const;
  bool hasTorch() const;
  bool torch() const;
  void setTorch(bool on);

  // BasePacketReceiver:
  void transportDidConnect(BaseTransport* transport) override;
  void transportDidDisconnect(BaseTransport* transport) override;
  void connectionErrorWithCode(int code) override;
  void packetReceivedWithID(const std::vector<signed char>& data,
                            uint32_t id) override;
  void packetWrittenWithID(uint32_t id, long tag) override;

  // VideoRecorderDelegate:
  void videoRecorderDidStart(VideoRecorder* recorder) override;
  void videoRecorderDidStop(VideoRecorder* recorder) override;
  void videoRecorder(VideoRecorder* recorder,
                     const avcapture::SampleBuffer& sample_buffer) override;

 private:
  void sendSourceInfo();
  void sendSourceInfo_old();
  void onCapabilityListMessage(component::MessageParser* msg);
  void parseCapabilityListMessage(component::MessageParser* msg);
  void parseCapabilityListMessage_old(component::MessageParser* msg);
  // False when no camera is described.
  bool readCameraSettings();
  void createVideoUnit();
  void releaseVideoUnit();
  void startVideo();
  void startVideoReal();
  void stopVideo();
  void stopVideoReal();
  // Writes the picture message into `picture_message_`, on the capture
  // queue; false when it could not be written.
  bool sendPicture(const component::VideoFrameData& jpeg);
  bool sendPicture_old(const component::VideoFrameData& jpeg);
  void sendPictureMessage(const std::vector<signed char>& message);
  // Main thread: sends the picture message the capture queue left in the
  // outbox, if any.
  void SendOutbox();

  // Runs `work` on a later pass of the main run loop unless the component
  // is gone by then. Any thread.
  void PostToMain(std::function<void()> work);

  std::unique_ptr<VideoRecorder> videoUnit;
  bool connected = false;
  bool canSendFrames = false;
  bool sendingFrame = false;
  bool recreateUnit = false;
  std::unique_ptr<ObserversList<VideoComponentObserver>> observers_;
  std::string current_profile_;
  // Read on the capture queue.
  std::atomic<uint32_t> encode_format_{0};
  std::optional<std::string> preset_;
  std::optional<std::string> source_;
  std::atomic<bool> new_message_parser_{false};

  // Capture queue only, kept from frame to frame so that a steady stream
  // allocates no picture buffers: the camera's picture, its coder, the JPEG
  // picture, its message and the message's bytes for the outbox.
  component::VideoFrameData camera_frame_;
  component::JPEGVideoEncoder encoder_;
  component::VideoFrameData jpeg_;
  component::MessageParser picture_message_;
  std::vector<signed char> message_bytes_;
  // The newest picture message, from the capture queue to the main thread.
  // The two sides swap buffers rather than hand over new ones, so the main
  // thread never frees what the capture queue allocated (and never waits on
  // the capture thread's allocator for it).
  std::mutex outbox_lock_;
  std::vector<signed char> outbox_;   // under outbox_lock_
  bool outbox_full_ = false;          // under outbox_lock_
  std::vector<signed char> sending_;  // main thread
  const std::unique_ptr<cf::RunLoopSource> outbox_source_;

  const std::shared_ptr<int> alive_ = std::make_shared<int>();
};

}  // namespace phone

#endif  // LUMORAIPHONE_SOURCES_VIDEO_VIDEO_COMPONENT_H_
