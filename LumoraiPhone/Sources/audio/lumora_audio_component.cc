/*
 * Carries sound both ways between the transport and the phone's AudioDriver. Incoming packets pass
 * the lateness filter into inqueue_, the decode thread stores their PCM in inbuffer_, and the I/O
 * thread plays from there. Recorded blocks go into outbuffer_, the encode thread packs them into
 * outqueue_, and encodeDone() sends them. The host's capability list starts it all: decode thread,
 * encode thread, then driver. A disconnect stops them in the opposite order before rings and
 * queues are emptied, as each stage writes into the next one's store.
 */
#include "LumoraiPhone/Sources/audio/lumora_audio_component.h"

#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <utility>

#include "LumoraiPhone/Sources/base/Log.h"
#include "LumoraiPhone/Sources/transport/Transport.h"
#include "base/four_char_code.h"
#include "base/time.h"
#include "base/values.h"
#include "components/audio/audio_messages.h"
#include "components/audio/dummy_audio_converter.h"
#include "components/audio/ilbc_audio_converters.h"
#include "components/message_bytes.h"
#include "components/message_parser.h"
#include "transport/peer_limits.h"

namespace phone {

namespace {

constexpr double kSampleRate = 8000;
// One second of sound, well beyond the 200 ms and 80 ms of lag allowed below.
constexpr uint32 kRingFrames = 8000;
// 20 ms at 8 kHz.
constexpr uint32 kBlockFrames = 160;
// 160 frames of one 16-bit sample each: 320 bytes.
constexpr int kBlockBytes = kBlockFrames * 2;
constexpr component::PacketDropPolicy kDropPolicy = {10, 4, 50000};
// Playback runs 100 ms behind the newest stored sound and locks on anew
// beyond 200 ms; encoding starts over beyond 80 ms behind.
constexpr int64 kRenderDelay = 800;
constexpr int64 kRenderMaxLag = 1600;
constexpr int64 kEncodeMaxLag = 640;
constexpr double kPacketTimeout = 0.1;
constexpr long kPacketTag = 1;
// A stopped thread is awaited this long, looking this often.
constexpr auto kStopWait = std::chrono::seconds(3);
constexpr auto kStopPoll = std::chrono::microseconds(500);

// Brings the transport's limits to the unit in which packet arrival times are kept.
int64 Microseconds(cf::Duration duration) {
  return std::chrono::duration_cast<std::chrono::microseconds>(duration)
      .count();
}

}  // namespace

// One worker thread: its body runs until it sees the cancel flag; the
// object joins the thread when it goes, so it is dropped only once the body
// has ended (or the owner chooses to wait).
class LumoraAudioComponent::Worker : public PlatformThread::Delegate {
 public:
  // Has to look at `cancel` regularly and return soon after it is set; nothing else ends the
  // thread.
  typedef std::function<void(const std::atomic<bool>& cancel)> Body;

  explicit Worker(Body body) : body_(std::move(body)) {}
  // Joins but doesn't cancel: without an earlier Cancel() this waits for as long as the body cares
  // to run.
  ~Worker() override {
    if (started_)
      PlatformThread::Join(handle_);
  }

  bool Start() {
    executing_ = true;
    started_ = PlatformThread::Create(0, this, &handle_);
    executing_ = started_;
    return started_;
  }
  void Cancel() { cancel_ = true; }
  bool executing() const { return executing_; }

 private:
  void ThreadMain() override {
    body_(cancel_);
    // Comes after the body has returned, so that whoever polls executing() can join without a long
    // wait.
    executing_ = false;
  }

  const Body body_;
  std::atomic<bool> cancel_{false};
  std::atomic<bool> executing_{false};
  // Tells the destructor whether there is a thread to join.
  bool started_ = false;
  PlatformThreadHandle handle_{};
};

LumoraAudioComponent::LumoraAudioComponent(BaseTransport* transport,
                                           uint32 msgid)
    : BasePacketReceiver(transport, msgid),
      audioDriver_(std::make_unique<AudioDriver>()),
      encodeDoneCall_(this),
      rendering_state_(kRenderDelay, kRenderMaxLag),
      lateSound_(NewLateSoundFilter()) {
  // Mono, 2 bytes a frame, as the driver delivers it. Both rings exist before the driver is
  // started and can call back.
  inbuffer_.Allocate(1, 2, kRingFrames);
  outbuffer_.Allocate(1, 2, kRingFrames);
  audioDriver_->setDelegate(this);
  // Voice processing works at 8 kHz only, so this setting and kSampleRate belong together.
  audioDriver_->setVoiceProcessing(true);
  audioDriver_->setSampleRate(kSampleRate);
}

// static
component::LateSoundFilter LumoraAudioComponent::NewLateSoundFilter() {
  return component::LateSoundFilter(static_cast<int>(kSampleRate),
                                    Microseconds(transport::kMaxSoundLateness),
                                    Microseconds(transport::kLateSoundRelock));
}

LumoraAudioComponent::~LumoraAudioComponent() {
  // Nothing may touch the rings once they go: the driver's callbacks end
  // with the driver, the threads are awaited.
  audioDriver_.reset();
  // Each stop gives up after kStopWait; the resets further down then join without a limit, so that
  // no thread outlives the rings and queues it uses.
  stopEncodeThread();
  stopDecodeThread();
  encodeThread_.reset();
  decodeThread_.reset();
}

void LumoraAudioComponent::addObserver(LumoraAudioComponentObserver* observer) {
  observers_.addObserver(observer);
}

void LumoraAudioComponent::removeObserver(
    LumoraAudioComponentObserver* observer) {
  observers_.removeObserver(observer);
}

// The driver's part is constantly true, so the answer rests on what transportDidConnect() found
// out about the host.
bool LumoraAudioComponent::hasSpeaker() const {
  return desktopHasAudio_ && audioDriver_->hasSpeaker();
}

bool LumoraAudioComponent::hasMicrophone() const {
  return desktopHasAudio_ && audioDriver_->hasSpeaker();
}

bool LumoraAudioComponent::speaker() {
  return audioDriver_->speaker();
}

void LumoraAudioComponent::setSpeaker(bool speaker) {
  audioDriver_->setSpeaker(speaker);
}

bool LumoraAudioComponent::muteMicrophone() const {
  return audioDriver_->muteInput();
}

// While muted, the driver doesn't call audioDriverRecordBuffer(), so outbuffer_ gets nothing new
// for the encode thread to send.
void LumoraAudioComponent::setMuteMicrophone(bool mute) {
  audioDriver_->setMuteInput(mute);
}

// Nothing plays or records yet after this; that waits for the capability list.
void LumoraAudioComponent::transportDidConnect(BaseTransport* transport) {
  desktopHasAudio_ = HostSpeaksNewerForms(transport);
  if (desktopHasAudio_)
    sendSourceInfo();
}

void LumoraAudioComponent::transportDidDisconnect(BaseTransport*) {
  // Both settings return to their defaults, so the next connection starts unmuted and off the
  // loudspeaker.
  setMuteMicrophone(false);
  setSpeaker(false);
  // First of all the driver, whose I/O callbacks use both rings, then the threads, which use rings
  // and queues.
  audioDriver_->stop();
  stopEncodeThread();
  stopDecodeThread();
  inbuffer_.Store(nullptr, 0, 0);
  outbuffer_.Store(nullptr, 0, 0);
  // The queues hold bare pointers, so whatever is left must be popped and deleted here. An
  // encodeDone() that runs later finds an empty queue and sends nothing.
  component::AudioPacketData* packet = nullptr;
  while (inqueue_.pop(&packet))
    delete packet;
  while (outqueue_.pop(&packet))
    delete packet;
  // The playback position and the lateness measure belong to the stream that has ended; the next
  // one brings timestamps of its own.
  rendering_state_.Reset();
  lateSound_.Reset();
}

// Any error counts as a disconnect, whatever its code. A disconnect reported as well does no harm
// to the threads: stopThread() takes a missing worker as success.
void LumoraAudioComponent::connectionErrorWithCode(int) {
  transportDidDisconnect(transport());
}

void LumoraAudioComponent::packetReceivedWithID(
    const std::vector<signed char>& data,
    uint32) {
  component::MessageParser message(reinterpret_cast<const char*>(data.data()),
                                   static_cast<int>(data.size()), false);
  // Messages of other types are ignored without a log line.
  switch (message.type()) {
    case component::kAudioPacketMessage:
      onAudioPacketMessage(&message);
      break;
    case component::kCapabilityListMessage:
      onCapabilityListMessage(&message);
      break;
  }
}

void LumoraAudioComponent::sendSourceInfo() {
  send(component::MessageBytes(
      component::MessageParser(component::kSourceInfoMessage)));
}

void LumoraAudioComponent::onCapabilityListMessage(
    component::MessageParser* message) {
  PHONE_LOG(kLogInfo, "Capability list received");
  std::unique_ptr<DictionaryValue> info(message->ReadDictionaryValue());
  if (!info) {
    PHONE_LOG(kLogError, "Couldn't read message info");
    return;
  }
  ListValue* profiles = nullptr;
  // A list without profiles is no error: current_profile_ stays as it was and is still sent back.
  if (info->GetList(component::kProfileListKey, &profiles)) {
    for (size_t i = 0; i < profiles->GetSize(); ++i) {
      std::string profile;
      // Entries that aren't strings are passed over.
      if (!profiles->GetString(i, &profile))
        continue;
      PHONE_LOG(kLogInfo, "Profile %s", profile.c_str());
      // Linear PCM is taken whenever the host offers it; other names are merely logged.
      if (profile == component::kAudioProfile_LPCM20_8kHZ) {
        current_profile_ = profile;
        PHONE_LOG(kLogInfo, "Select Profile %s", profile.c_str());
      }
    }
  }
  // The profile must be settled by now, as each thread copies it when it starts. The driver comes
  // last, so the threads are there for its first blocks. A repeated list sends the selection again
  // but starts nothing twice: startThread() refuses and start() returns at once.
  sendSelectProfile();
  startDecodeThread();
  startEncodeThread();
  audioDriver_->start();
}

void LumoraAudioComponent::sendSelectProfile() {
  component::MessageParser message(component::kSelectProfileMessage);
  DictionaryValue select;
  select.SetString(component::kProfileIdKey, current_profile_);
  message.WriteDictionaryValue(select);
  send(component::MessageBytes(message));
}

void LumoraAudioComponent::onAudioPacketMessage(
    component::MessageParser* message) {
  std::unique_ptr<DictionaryValue> info(message->ReadDictionaryValue());
  if (!info) {
    PHONE_LOG(kLogError, "Couldn't read message info");
    return;
  }
  // Without a decoding thread nobody would ever take the packet.
  if (!decodeThread_ || !decodeThread_->executing())
    return;
  auto packet = std::make_unique<component::AudioPacketData>();
  // Sound from the host carries source 1; encodeThreadProc() marks its own packets 0.
  packet->source = 1;
  component::ReadAudioPacket(*info, message, packet.get());
  // Taken from the same clock as `now` in decodeThreadProc(), so the difference there is the time
  // spent in the queue.
  packet->received = base::TimeTicks::Now().microseconds();
  // The queue owns a packet only once it is pushed; one the filter turns down is freed on return.
  if (lateSound_.Keep(packet->timestamp, packet->received))
    inqueue_.push(packet.release());
}

bool LumoraAudioComponent::startDecodeThread() {
  return startThread(&decodeThread_, "decode",
                     &LumoraAudioComponent::decodeThreadProc);
}

bool LumoraAudioComponent::startEncodeThread() {
  return startThread(&encodeThread_, "encode",
                     &LumoraAudioComponent::encodeThreadProc);
}

bool LumoraAudioComponent::stopDecodeThread() {
  return stopThread(&decodeThread_, "Decode");
}

bool LumoraAudioComponent::stopEncodeThread() {
  return stopThread(&encodeThread_, "Encode");
}

bool LumoraAudioComponent::startThread(
    std::unique_ptr<Worker>* worker,
    const char* name,
    void (LumoraAudioComponent::*body)(const std::string&,
                                       const std::atomic<bool>&)) {
  // Also true of a thread that stopThread() gave up waiting for: until it has been cleared away,
  // no second one may share its queue and ring.
  if (*worker) {
    PHONE_LOG(kLogError, "It seems like %s thread is already running", name);
    return false;
  }
  // The thread keeps its own copy: the profile may change on this thread.
  auto started = std::make_unique<Worker>(
      [this, body, profile = current_profile_](
          const std::atomic<bool>& cancel) { (this->*body)(profile, cancel); });
  // Only a worker whose thread was created is stored, so a null pointer means there is none.
  if (!started->Start())
    return false;
  *worker = std::move(started);
  return true;
}

// Returns true when no worker is left, also if there was none to begin with.
bool LumoraAudioComponent::stopThread(std::unique_ptr<Worker>* worker,
                                      const char* name) {
  if (!*worker)
    return true;
  (*worker)->Cancel();
  // A steady clock, so that setting the phone's time can't stretch or cut the wait.
  const auto deadline = std::chrono::steady_clock::now() + kStopWait;
  while ((*worker)->executing() &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(kStopPoll);
  }
  // The worker is kept, since dropping it would join and block the caller. Its cancel flag stays
  // set, so a later call can find it ended and clear it away.
  if ((*worker)->executing()) {
    PHONE_LOG(kLogError, "%s thread not terminated", name);
    return false;
  }
  worker->reset();
  return true;
}

void LumoraAudioComponent::decodeThreadProc(const std::string& profile,
                                            const std::atomic<bool>& cancel) {
  PlatformThread::SetName("AudioDecode");
  PHONE_LOG(kLogInfo, "Decode thread begin");
  // Chosen once for the thread's life, from its own copy of the profile; DummyAudioConverter
  // stands in where the data already is linear PCM.
  std::unique_ptr<component::AudioConverter> decoder;
  if (profile == component::kAudioProfile_iLBC20) {
    decoder = std::make_unique<component::SysiLBCAudioDecoder>();
  } else if (profile == component::kAudioProfile_LPCM20_8kHZ) {
    decoder = std::make_unique<component::DummyAudioConverter>();
  } else {
    PHONE_LOG(kLogError, "Unknown profile. End Thread.");
    return;
  }
  // Lives across packets, as ShouldDropPacket() both reads and updates it: whether dropping is
  // under way affects the next decision.
  bool drop_mode = false;
  while (!cancel) {
    component::AudioPacketData* popped = nullptr;
    if (!inqueue_.pop(&popped)) {
      // Polling every millisecond is fine enough against blocks of 20 ms, and lets a cancel be
      // noticed soon.
      PlatformThread::Sleep(1);
      continue;
    }
    // Takes the packet over from the queue, so that each way out of this round frees it.
    std::unique_ptr<component::AudioPacketData> packet(popped);
    const int64 now = base::TimeTicks::Now().microseconds();
    // Counted after the pop: the packets still waiting behind this one.
    const int left = inqueue_.count();
    // Skipping a packet doesn't shift the ones after it, because each is stored at its own
    // timestamp.
    if (component::ShouldDropPacket(kDropPolicy, left, now - packet->received,
                                    &drop_mode) ||
        !decoder->Convert(packet->data.data(),
                          static_cast<int>(packet->data.size()))) {
      continue;
    }
    // Two bytes a sample: 320 decoded bytes are 160 frames.
    const uint32 frames = static_cast<uint32>(decoder->size() / 2);
    // Only points at the decoder's output, so Store() has to be done with it before the next
    // Convert().
    component::AudioBufferList_t list = {
        1,
        {{static_cast<uint32>(decoder->size()),
          const_cast<void*>(decoder->data())}}};
    inbuffer_.Store(&list, frames, packet->timestamp);
  }
  PHONE_LOG(kLogInfo, "Decode thread end");
}

void LumoraAudioComponent::encodeThreadProc(const std::string& profile,
                                            const std::atomic<bool>& cancel) {
  PlatformThread::SetName("AudioEncode");
  PHONE_LOG(kLogInfo, "Encode thread begin");
  // Two 20 ms iLBC frames make a packet; linear PCM goes block by block.
  std::unique_ptr<component::AudioConverter> encoder;
  uint32 format;
  // Bytes that make a packet full: two iLBC frames are 76 bytes for 40 ms, one PCM block is 320
  // bytes for 20 ms.
  size_t threshold;
  if (profile == component::kAudioProfile_iLBC20) {
    encoder = std::make_unique<component::SysiLBCAudioEncoder>();
    format = base::FourCharCode("ilbc");
    threshold = 2 * 38;
  } else if (profile == component::kAudioProfile_LPCM20_8kHZ) {
    encoder = std::make_unique<component::DummyAudioConverter>();
    format = base::FourCharCode("lpcm");
    threshold = kBlockBytes;
  } else {
    PHONE_LOG(kLogError, "Unknown profile. End Thread.");
    return;
  }
  // Belongs to this thread alone and remembers how far outbuffer_ has been read; the lag limit
  // makes it start over rather than send old sound.
  component::CaptureCursor cursor(kBlockFrames, kEncodeMaxLag);
  int16 block[kBlockFrames];
  std::unique_ptr<component::AudioPacketData> pending;
  // Set only when the cursor has to wait, so a backlog is worked off without pauses.
  bool wait = false;
  while (true) {
    if (wait)
      PlatformThread::Sleep(1);
    // Looked at after the sleep and before each read, so a cancelled thread takes no further
    // block.
    if (cancel)
      break;
    int64 time;
    const component::CaptureCursor::Result result =
        cursor.Read(&outbuffer_, block, &time);
    wait = result == component::CaptureCursor::kWait;
    if (result != component::CaptureCursor::kBlock)
      continue;
    encoder->Convert(block, kBlockBytes);
    // A packet is dated by its first block. With iLBC, blocks at 0 and 160 go out as one packet
    // stamped 0, and the block at 320 opens the next.
    if (!pending) {
      pending = std::make_unique<component::AudioPacketData>();
      pending->format = format;
      pending->source = 0;
      pending->timestamp = time;
    }
    const uint8* out = static_cast<const uint8*>(encoder->data());
    pending->data.insert(pending->data.end(), out, out + encoder->size());
    if (pending->data.size() >= threshold) {
      // Leaves `pending` null, so that the next block opens a new packet.
      outqueue_.push(pending.release());
      // One outstanding call is enough, since encodeDone() empties the whole queue. The push must
      // come first, or the call could run before the packet is there.
      if (!encodeDoneCall_.pending())
        encodeDoneCall_.Perform();
    }
  }
  PHONE_LOG(kLogInfo, "Encode thread end");
}

void LumoraAudioComponent::Perform() {
  encodeDone();
}

// May find several packets or none: calls and packets don't pair up.
void LumoraAudioComponent::encodeDone() {
  component::AudioPacketData* popped = nullptr;
  while (outqueue_.pop(&popped)) {
    std::unique_ptr<component::AudioPacketData> packet(popped);
    component::MessageParser message(component::kAudioPacketMessage);
    if (component::WriteAudioPacket(*packet, &message))
      send(component::MessageBytes(message), kPacketTimeout, kPacketTag);
  }
}

void LumoraAudioComponent::audioDriverRenderBuffer(AudioDriver*,
                                                   void* buffer,
                                                   long size_bytes,
                                                   int64 timestamp) {
  // The size arrives in bytes and the ring counts frames: 320 bytes are 160.
  rendering_state_.Render(&inbuffer_, buffer,
                          static_cast<uint32>(size_bytes / 2), timestamp);
}

// Zero also stands for bounds that couldn't be read, so it doesn't prove that sound ends at time
// 0.
int64 LumoraAudioComponent::storedPlaybackEnd() {
  int64 start = 0;
  int64 end = 0;
  if (inbuffer_.GetTimeBounds(&start, &end) != component::AudioRingBuffer::kOk)
    return 0;
  return end;
}

void LumoraAudioComponent::audioDriverRecordBuffer(AudioDriver*,
                                                   const void* buffer,
                                                   long size_bytes,
                                                   int64 timestamp) {
  // Wraps the driver's buffer without copying it. The cast is there because the list's data
  // pointer isn't const.
  component::AudioBufferList_t list = {
      1, {{static_cast<uint32>(size_bytes), const_cast<void*>(buffer)}}};
  // Stored at the unit's sample time, which the encode thread later puts on its packets.
  outbuffer_.Store(&list, static_cast<uint32>(size_bytes / 2), timestamp);
}

void LumoraAudioComponent::audioDriverRouteChanged(AudioDriver*) {
  observers_.invokeAction(
      &LumoraAudioComponentObserver::audioComponentRouteDidChange, this);
}

}  // namespace phone
