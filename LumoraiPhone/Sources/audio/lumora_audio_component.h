// LumoraAudioComponent: the phone's end of the audio channel (component
// 56001). With a host of version "2.0" or later it asks for the host's audio
// profiles, selects 8 kHz linear PCM and then moves sound both ways: the
// driver's record callback fills a capture ring that an encoding thread cuts
// into 20 ms packets for the main run loop to send; received packets are
// dropped when read far later than the stream's quickest ones, queued,
// checked for age and backlog by a decoding thread and stored into a
// playback ring that the driver's render callback plays 100 ms behind the
// newest sound. It also switches the loudspeaker and the microphone mute,
// and tells its observers when the audio route changes.
//
// Threads: the main run loop makes every call (transport callbacks, the
// sending of encoded packets, route changes); the decoding and encoding
// threads work between the queues and the rings; the driver's I/O thread
// runs the render and record callbacks, which touch only the rings and the
// playback cursor.
#ifndef LUMORAIPHONE_SOURCES_AUDIO_LUMORA_AUDIO_COMPONENT_H_
#define LUMORAIPHONE_SOURCES_AUDIO_LUMORA_AUDIO_COMPONENT_H_

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "LumoraiPhone/Sources/ObserversList.h"
#include "LumoraiPhone/Sources/audio/audio_driver.h"
#include "LumoraiPhone/Sources/transport/BasePacketReceiver.h"
#include "base/platform_thread.h"
#include "base/queue_threadsafe.h"
#include "base/thread_call.h"
#include "components/audio/audio_packet_data.h"
#include "components/audio/audio_ring_buffer.h"
#include "components/audio/audio_stream_sync.h"

namespace component {
class MessageParser;
}

namespace phone {

class LumoraAudioComponent;

class LumoraAudioComponentObserver {
 public:
  virtual void audioComponentRouteDidChange(
      LumoraAudioComponent* /*component*/) {}

 protected:
  virtual ~LumoraAudioComponentObserver() = default;
};

// Received packets (main run loop to decoding thread) and encoded ones
// (encoding thread to main run loop); packets left in it go with it.
typedef base::ThreadSafeQueue<component::AudioPacketData> AudioPacketQueue;

class LumoraAudioComponent : public BasePacketReceiver,
                             public AudioDriverDelegate,
                             private base::ThreadCall::Delegate {
 public:
  LumoraAudioComponent(BaseTransport* transport, uint32 msgid);
  ~LumoraAudioComponent() override;

  // The filter that received sound passes before it is queued: its bounds
  // on lateness, for the phone's 8 kHz time stamps.
  static component::LateSoundFilter NewLateSoundFilter();

  AudioDriver* audioDriver() const { return audioDriver_.get(); }
  void addObserver(LumoraAudioComponentObserver* observer);
  void removeObserver(LumoraAudioComponentObserver* observer);

  bool hasSpeaker() const;
  bool hasMicrophone() const;
  bool speaker();
  void setSpeaker(bool speaker);
  bool muteMicrophone() const;
  void setMuteMicrophone(bool mute);

  // BasePacketReceiver.
  void transportDidConnect(BaseTransport* transport) override;
  void transportDidDisconnect(BaseTransport* transport) override;
  void connectionErrorWithCode(int code) override;
  void packetReceivedWithID(const std::vector<signed char>& data,
                            uint32 msgid) override;

  // AudioDriverDelegate.
  void audioDriverRenderBuffer(AudioDriver* driver,
                               void* buffer,
                               long size_bytes,
                               int64 timestamp) override;
  void audioDriverRecordBuffer(AudioDriver* driver,
                               const void* buffer,
                               long size_bytes,
                               int64 timestamp) override;
  void audioDriverRouteChanged(AudioDriver* driver) override;

  void sendSourceInfo();
  void onCapabilityListMessage(component::MessageParser* message);
  void sendSelectProfile();
  void onAudioPacketMessage(component::MessageParser* message);
  bool startDecodeThread();
  bool startEncodeThread();
  bool stopDecodeThread();
  bool stopEncodeThread();
  // Sends every encoded packet waiting (main run loop).
  void encodeDone();
  // Sample time just past the newest sound stored for playback; 0 while
  // none is. Reads the playback ring as the render callback does, so only
  // on its thread.
  int64 storedPlaybackEnd();

 private:
  class Worker;

  // The threads' bodies, each with its own copy of the profile.
  void decodeThreadProc(const std::string& profile,
                        const std::atomic<bool>& cancel);
  void encodeThreadProc(const std::string& profile,
                        const std::atomic<bool>& cancel);
  bool startThread(
      std::unique_ptr<Worker>* worker,
      const char* name,
      void (LumoraAudioComponent::*body)(const std::string&,
                                         const std::atomic<bool>&));
  bool stopThread(std::unique_ptr<Worker>* worker, const char* name);

  // base::ThreadCall::Delegate: the encoding thread's request to send.
  void Perform() override;

  std::unique_ptr<AudioDriver> audioDriver_;
  component::AudioRingBuffer inbuffer_;
  component::AudioRingBuffer outbuffer_;
  AudioPacketQueue inqueue_;
  AudioPacketQueue outqueue_;
  std::unique_ptr<Worker> decodeThread_;
  std::unique_ptr<Worker> encodeThread_;
  base::ThreadCall encodeDoneCall_;
  bool desktopHasAudio_ = false;
  ObserversList<LumoraAudioComponentObserver> observers_;
  std::string current_profile_;
  // The render callback's place in the playback ring.
  component::PlaybackCursor rendering_state_;
  // Main run loop: drops the old sound a read after a stall brings.
  component::LateSoundFilter lateSound_;
};

}  // namespace phone

#endif  // LUMORAIPHONE_SOURCES_AUDIO_LUMORA_AUDIO_COMPONENT_H_
