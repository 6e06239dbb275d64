// The host's end of the audio channel. It offers the phone its audio
// profiles and, once the phone selects one, moves sound both ways: the
// phone's packets are decoded on a decoding thread into the playback ring,
// which the audio device's render callback plays into the virtual
// microphone; what applications play into the virtual headphone reaches the
// capture ring through the record callback, and an encoding thread cuts it
// into packets for the phone. Decoded blocks and the desktop's blocks also
// go to the observers (the movie recorder).
//
// Threads: construction, destruction, the transport notifications and the
// observers run on the host's main run loop; the two callbacks run on the
// audio system's threads and only touch the rings and the render cursor.
#ifndef COMPONENTS_AUDIO_HOST_AUDIO_COMPONENT_H_
#define COMPONENTS_AUDIO_HOST_AUDIO_COMPONENT_H_

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/observer_list.h"
#include "base/platform_thread.h"
#include "base/queue_threadsafe.h"
#include "base/thread_call.h"
#include "components/audio/audio_converter.h"
#include "components/audio/audio_packet_data.h"
#include "components/audio/audio_ring_buffer.h"
#include "components/audio/audio_stream_sync.h"
#include "components/audio/device/audio_driver.h"
#include "components/auth/transport_observer_impl.h"

namespace component {

class MessageParser;

class AudioComponent : public TransportObserverImpl,
                       public AudioDriver::Delegate {
 public:
  class Observer {
   public:
    // On the main run loop: decoded blocks from the phone (source 1) and
    // the desktop's blocks (source 0), both 'lpcm' at 48 kHz with 48 kHz
    // time stamps.
    virtual void audioComponentHasSampleBuffer(
        AudioComponent* /*sender*/,
        const AudioPacketData& /*packet*/) {}

   protected:
    ~Observer() = default;
  };

  // The host passes transport::kAudioComponentID.
  AudioComponent(transport::Transport* transport, unsigned int msg_id);
  // Stops the threads first.
  ~AudioComponent() override;

  void AddObserver(Observer* observer) { observers_.AddObserver(observer); }
  void RemoveObserver(Observer* observer) {
    observers_.RemoveObserver(observer);
  }

  // transport::Transport::Observer. A disconnect joins the threads, empties
  // the rings and queues and clears the render cursor; the audio device
  // has been stopped before.
  void transportDidDisconnect(transport::Transport* transport) override;
  void transportDidReceiveMessage(
      transport::Transport* transport,
      unsigned int msg_id,
      const std::vector<signed char>& payload) override;

  // AudioDriver::Delegate, on the audio system's threads. Render plays the
  // playback ring 100 ms behind its newest sound; record stores what the
  // desktop played into the capture ring.
  void audioDriverRenderCallback(AudioDriver* driver,
                                 void* buffer,
                                 int bytes,
                                 int64 sampleTime) override;
  void audioDriverRecordCallback(AudioDriver* driver,
                                 const void* buffer,
                                 int bytes,
                                 int64 sampleTime) override;

 private:
  // A worker thread's handle, body and stop flag. Main run loop only,
  // except the flag, which the thread reads.
  class Worker {
   public:
    Worker();
    ~Worker();
    // Clears the stop flag and starts `body` on a joinable thread, keeping
    // it until the next start; false when no thread could be made.
    bool Start(std::unique_ptr<PlatformThread::Delegate> body);
    // Asks the thread to end and joins it; true when none is left.
    bool Stop();
    bool stopping() const { return stop_.load(); }

   private:
    std::optional<PlatformThreadHandle> handle_;
    std::unique_ptr<PlatformThread::Delegate> body_;
    std::atomic<bool> stop_{false};
  };

  // Runs one of the component's procedures: as a thread's body, or as a
  // call's delegate on the main run loop.
  template <void (AudioComponent::*Proc)()>
  class ProcDelegate : public PlatformThread::Delegate,
                       public base::ThreadCall::Delegate {
   public:
    explicit ProcDelegate(AudioComponent* component) : component_(component) {}
    void ThreadMain() override { (component_->*Proc)(); }
    void Perform() override { (component_->*Proc)(); }

   private:
    AudioComponent* const component_;
  };

  void OnSourceInfo();
  void SendCapabilities();
  void OnSelectProfile(MessageParser* msg);
  void OnAudioPacket(MessageParser* msg);

  bool StartDecodeThread();
  bool StartEncodeThread();
  bool StopDecodeThread();
  bool StopEncodeThread();

  // Worker threads.
  void DecodeThreadProc();
  void EncodeThreadProc();
  // Main run loop: hand what the workers queued to the transport and the
  // observers.
  void DecodeDone();
  void EncodeDone();
  void NotifyObservers(const AudioPacketData& block);

  // Whether the host offers the selected profile.
  bool HasChain() const;
  // The decoding (phone to desktop) or encoding chain of the selected
  // profile; false, logged, for a profile the host does not offer.
  bool CreateChain(bool decoding,
                   std::unique_ptr<AudioConverter>* first,
                   std::unique_ptr<AudioConverter>* second);

  using DecodeThreadDelegate = ProcDelegate<&AudioComponent::DecodeThreadProc>;
  using EncodeThreadDelegate = ProcDelegate<&AudioComponent::EncodeThreadProc>;
  using DecodeDoneCall = ProcDelegate<&AudioComponent::DecodeDone>;
  using EncodeDoneCall = ProcDelegate<&AudioComponent::EncodeDone>;

  ObserverList<Observer> observers_;
  // Made and used by the decoding and the encoding thread.
  std::unique_ptr<AudioConverter> decoder0_;
  std::unique_ptr<AudioConverter> decoder1_;
  std::unique_ptr<AudioConverter> encoder0_;
  std::unique_ptr<AudioConverter> encoder1_;
  // Written by the decoding thread, read by the render callback.
  AudioRingBuffer playback_ring_;
  // Written by the record callback, read by the encoding thread.
  AudioRingBuffer capture_ring_;
  base::ThreadSafeQueue<AudioPacketData> input_queue_;
  base::ThreadSafeQueue<AudioPacketData> send_queue_;
  base::ThreadSafeQueue<AudioPacketData> decoded_queue_;
  base::ThreadSafeQueue<AudioPacketData> local_queue_;
  Worker encode_thread_;
  Worker decode_thread_;
  EncodeDoneCall encode_done_delegate_{this};
  base::ThreadCall encode_done_call_{&encode_done_delegate_};
  DecodeDoneCall decode_done_delegate_{this};
  base::ThreadCall decode_done_call_{&decode_done_delegate_};
  // Written while no thread runs; read by the threads as they start.
  std::string profile_;
  // A decoding thread runs with a chain, so the phone's packets are taken.
  bool decoding_ = false;
  // The render callback's place in the playback ring.
  PlaybackCursor render_cursor_;
};

}  // namespace component

#endif  // COMPONENTS_AUDIO_HOST_AUDIO_COMPONENT_H_
