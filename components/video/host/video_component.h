// The host's end of the video channel (component 13001). It answers the
// phone's source information with the formats the host accepts, reads the
// phone's pictures in the form the phone's version calls for, decodes each
// JPEG picture once, turns it upright as its flags ask and hands it to its
// observers: the preview bridge, the video driver, the snapshot taker and the
// movie recorder, in the order they were added. Everything runs on the
// host's main run loop, where the transport delivers messages.
#ifndef COMPONENTS_VIDEO_HOST_VIDEO_COMPONENT_H_
#define COMPONENTS_VIDEO_HOST_VIDEO_COMPONENT_H_

#include <memory>
#include <vector>

#include "base/observer_list.h"
#include "components/auth/transport_observer_impl.h"
#include "components/video/VideoFrameData.h"

class DictionaryValue;

namespace component {

class MessageParser;
class VideoConverter;
class VideoDecoder;

class VideoComponent : public TransportObserverImpl {
 public:
  class Observer {
   public:
    // `frame` lives only for the call; an observer that needs the picture
    // later copies it. Must not block: the next picture waits for it.
    virtual void videoComponentHasFrame(VideoComponent* /*sender*/,
                                        const VideoFrameData& /*frame*/) {}

   protected:
    // Observers are never deleted through this interface.
    ~Observer() = default;
  };

  // The host passes transport::kVideoComponentID.
  VideoComponent(transport::Transport* transport, unsigned int id);
  ~VideoComponent() override;

  // Observers are called synchronously in registration order; one may add
  // or remove observers while notified.
  void AddObserver(Observer* observer) { observers_.AddObserver(observer); }
  void RemoveObserver(Observer* observer) {
    observers_.RemoveObserver(observer);
  }

  // When set, every picture reaches the observers mirrored left to right.
  // (The user's mirror setting applies to the frame feed alone.)
  bool mirror() const { return mirror_; }
  void set_mirror(bool mirror) { mirror_ = mirror; }

  // transport::Transport::Observer:
  // Chooses the message forms for the phone that connected; they stay in
  // use after it disconnects, until the next phone connects.
  void transportDidConnect(transport::Transport* transport) override;
  void transportDidReceiveMessage(
      transport::Transport* transport,
      unsigned int id,
      const std::vector<signed char>& payload) override;

 private:
  void OnSourceInfo(MessageParser* msg);
  void SendCapabilities();
  void OnFrame(MessageParser* msg);
  // The decoded picture, turned and mirrored as asked, in one of the
  // kept pictures below; null when it is not a JPEG or a step fails.
  const VideoFrameData* DecodePicture(const VideoFrameData& in);

  ObserverList<Observer> observers_;
  bool mirror_ = false;
  // The last newer-form source information.
  std::unique_ptr<DictionaryValue> source_info_;
  // Made on the first JPEG picture.
  std::unique_ptr<VideoDecoder> decoder_;
  bool use_newer_forms_ = false;
  std::unique_ptr<VideoConverter> rotator_;
  // Kept between pictures, so that a stream of one size reuses their
  // pixel buffers.
  VideoFrameData decoded_;
  VideoFrameData turned_;
  VideoFrameData mirrored_;
};

}  // namespace component

#endif  // COMPONENTS_VIDEO_HOST_VIDEO_COMPONENT_H_
