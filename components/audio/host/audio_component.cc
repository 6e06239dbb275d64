/*
 * Carries sound both ways between the phone and the host's audio device, with one thread for each
 * direction. The phone's packets go through input_queue_ to the decoding thread, which writes 48
 * kHz samples to playback_ring_ for the render callback. The record callback fills capture_ring_,
 * from which the encoding thread builds packets that EncodeDone sends. Finished blocks of both
 * directions also reach the observers, through decoded_queue_ and local_queue_. Choosing a profile
 * restarts both threads; profile_ may change only while they are stopped.
 */
#include "components/audio/host/audio_component.h"

#include <algorithm>
#include <chrono>
#include <iterator>
#include <utility>

#include "base/four_char_code.h"
#include "base/logging.h"
#include "base/time.h"
#include "base/values.h"
#include "components/audio/audio_messages.h"
#include "components/audio/audio_resampler.h"
#include "components/audio/dummy_audio_converter.h"
#include "components/audio/ilbc_audio_converters.h"
#include "components/audio/sample_time.h"
#include "components/message_bytes.h"
#include "components/message_parser.h"
#include "transport/peer_limits.h"

namespace component {

namespace {

constexpr uint32 kIlbc = base::FourCharCode("ilbc");
constexpr uint32 kLinearPcm = base::FourCharCode("lpcm");

// The profiles offered to the phone, in the order the list names them.
constexpr AudioProfile kOfferedProfiles[] = {
    {kAudioProfile_iLBC20, kIlbc, 160, 8000},
    {kAudioProfile_LPCM20_8kHZ, kLinearPcm, 160, 8000},
};
// Bytes of a packet sent to the phone: two 20 ms iLBC frames, or one 20 ms
// block of linear PCM at 8 kHz.
constexpr size_t kIlbcPacketBytes = 76;
constexpr size_t kLinearPcmPacketBytes = 320;

constexpr uint32 kDeviceRate = 48000;
constexpr uint32 kPhoneRate = 8000;
// 6 device frames for each phone frame: phone time 160 is device time 960.
constexpr int64 kRateRatio = kDeviceRate / kPhoneRate;

constexpr uint32 kRingFrames = 48000;
constexpr int kBytesPerFrame = 2;

// The sound in a packet sent to the phone; about transport::kMaxQueuedSound
// of it may wait to go out, older packets are dropped.
constexpr std::chrono::milliseconds kIlbcPacketDuration{40};
constexpr std::chrono::milliseconds kLinearPcmPacketDuration{20};

// A backlog of 8 is shed down to 3; packets older than 60 ms are dropped.
constexpr PacketDropPolicy kDropPolicy = {8, 3, 60000};
// Playback runs 100 ms behind the newest decoded sound and locks on anew
// beyond 200 ms.
constexpr int64 kRenderDelayFrames = 4800;
constexpr int64 kRenderMaxLagFrames = 9600;
// The desktop's sound is encoded in 20 ms blocks, resynchronising beyond
// 80 ms of backlog.
constexpr uint32 kEncodeBlockFrames = 960;
constexpr int64 kEncodeMaxLagFrames = 3840;

constexpr int kIdleSleepMs = 1;

AudioBufferList_t MonoList(const void* data, int bytes) {
  return {1, {{static_cast<uint32>(bytes), const_cast<void*>(data)}}};
}

// Copies the output, which the converter's next Convert replaces; a converter with no output adds
// nothing.
void Append(const AudioConverter& converter, std::vector<uint8>* data) {
  if (converter.size() <= 0 || !converter.data())
    return;
  const uint8* bytes = static_cast<const uint8*>(converter.data());
  data->insert(data->end(), bytes, bytes + converter.size());
}

// The front packet, or null when the queue is empty.
std::unique_ptr<AudioPacketData> Pop(
    base::ThreadSafeQueue<AudioPacketData>* queue) {
  AudioPacketData* packet = nullptr;
  queue->pop(&packet);
  return std::unique_ptr<AudioPacketData>(packet);
}

void Drain(base::ThreadSafeQueue<AudioPacketData>* queue) {
  while (Pop(queue)) {
  }
}

}  // namespace

AudioComponent::Worker::Worker() = default;

AudioComponent::Worker::~Worker() = default;

// The flag is cleared before the thread exists, or the new body could see the last stop and end at
// once. Replacing body_ destroys the former one, so a running thread has to be stopped first. When
// creation fails, handle_ stays empty and Stop has nothing to join.
bool AudioComponent::Worker::Start(
    std::unique_ptr<PlatformThread::Delegate> body) {
  stop_.store(false);
  body_ = std::move(body);
  PlatformThreadHandle handle;
  if (!PlatformThread::Create(0, body_.get(), &handle))
    return false;
  handle_ = handle;
  return true;
}

// Returns once the body has finished; without a running thread it does nothing, so it may be
// called repeatedly. The body must not call it, since it would wait for itself.
bool AudioComponent::Worker::Stop() {
  if (handle_) {
    stop_.store(true);
    PlatformThread::Join(*handle_);
    handle_.reset();
  }
  return !handle_;
}

AudioComponent::AudioComponent(transport::Transport* transport,
                               unsigned int msg_id)
    : TransportObserverImpl(transport, msg_id),
      render_cursor_(kRenderDelayFrames, kRenderMaxLagFrames) {
  playback_ring_.Allocate(1, kBytesPerFrame, kRingFrames);
  capture_ring_.Allocate(1, kBytesPerFrame, kRingFrames);
}

AudioComponent::~AudioComponent() {
  // Before the members go: the threads use them.
  StopDecodeThread();
  StopEncodeThread();
}

void AudioComponent::transportDidDisconnect(
    transport::Transport* /*transport*/) {
  // New packets are refused first, then the threads are joined, and only then are the queues
  // drained: a running thread could push into a queue already emptied. Detaching comes after the
  // joins because the threads use the calls.
  decoding_ = false;
  StopDecodeThread();
  StopEncodeThread();
  decode_done_call_.Detach();
  encode_done_call_.Detach();
  playback_ring_.Store(nullptr, 0, 0);
  capture_ring_.Store(nullptr, 0, 0);
  Drain(&input_queue_);
  Drain(&send_queue_);
  Drain(&decoded_queue_);
  Drain(&local_queue_);
  render_cursor_.Reset();
}

void AudioComponent::transportDidReceiveMessage(
    transport::Transport* /*transport*/,
    unsigned int /*msg_id*/,
    const std::vector<signed char>& payload) {
  MessageParser msg(reinterpret_cast<const char*>(payload.data()),
                    static_cast<int>(payload.size()), false);
  switch (msg.type()) {
    case kSourceInfoMessage:
      OnSourceInfo();
      break;
    case kSelectProfileMessage:
      OnSelectProfile(&msg);
      break;
    case kAudioPacketMessage:
      OnAudioPacket(&msg);
      break;
    default:
      break;
  }
}

void AudioComponent::audioDriverRenderCallback(AudioDriver* /*driver*/,
                                               void* buffer,
                                               int bytes,
                                               int64 sampleTime) {
  render_cursor_.Render(&playback_ring_, buffer,
                        static_cast<uint32>(bytes / kBytesPerFrame),
                        sampleTime);
}

// The sound is filed under the device's sample time, from which the encoding thread later derives
// the packets' timestamps.
void AudioComponent::audioDriverRecordCallback(AudioDriver* /*driver*/,
                                               const void* buffer,
                                               int bytes,
                                               int64 sampleTime) {
  const AudioBufferList_t list = MonoList(buffer, bytes);
  capture_ring_.Store(&list, static_cast<uint32>(bytes / kBytesPerFrame),
                      sampleTime);
}

void AudioComponent::OnSourceInfo() {
  LOG(INFO) << "Received source info";
  SendCapabilities();
}

void AudioComponent::SendCapabilities() {
  LOG(INFO) << "Sending capabilities...";
  MessageParser msg(kCapabilityListMessage);
  WriteCapabilityList(kOfferedProfiles, &msg);
  if (transport()->IsConnected())
    transport()->SendMsg(msg_id(), MessageBytes(msg), -1);
}

void AudioComponent::OnSelectProfile(MessageParser* msg) {
  LOG(INFO) << "Received select profile";
  std::unique_ptr<DictionaryValue> info(msg->ReadDictionaryValue());
  if (!info) {
    LOG(ERROR) << "Couldn't read message info";
    return;
  }
  std::string profile;
  info->GetStringWithoutPathExpansion(kProfileIdKey, &profile);
  LOG(INFO) << "Selected profile: " << profile;

  // The phone selects again on every capability list: the running pair
  // ends before the new one starts, since both share the converters, the
  // rings and the calls.
  decoding_ = false;
  StopDecodeThread();
  StopEncodeThread();
  // Written with both threads joined, since they read it without a lock.
  profile_ = profile;
  // A run the old threads requested is dropped with the old binding, and
  // its pending mark with it, so that the new threads' requests are heard;
  // what they queued waits for the next run.
  decode_done_call_.Detach();
  encode_done_call_.Detach();
  decode_done_call_.Attach();
  encode_done_call_.Attach();
  // Without a chain for the profile the decoding thread ends at once, and
  // nobody would take the phone's packets.
  decoding_ = StartDecodeThread() && HasChain();
  StartEncodeThread();
}

void AudioComponent::OnAudioPacket(MessageParser* msg) {
  Value* read = nullptr;
  if (!msg->ReadValue(&read) || !read) {
    LOG(ERROR) << "Couldn't parse audio packet message";
    return;
  }
  std::unique_ptr<Value> value(read);
  if (!value->IsType(Value::TYPE_DICTIONARY)) {
    LOG(ERROR) << "Dictionary expected but received " << value->GetType();
    return;
  }
  // Without a decoding thread nobody would ever take the packet.
  if (!decoding_)
    return;
  auto packet = std::make_unique<AudioPacketData>();
  // 1 marks the phone's sound, 0 the desktop's; observers get both.
  packet->source = 1;
  ReadAudioPacket(static_cast<const DictionaryValue&>(*value), msg,
                  packet.get());
  // Set before the push, after which the decoding thread owns the packet and may already have
  // freed it. That thread uses the time to drop packets that waited too long.
  packet->received = base::TimeTicks::Now().microseconds();
  input_queue_.push(packet.release());
}

bool AudioComponent::StartDecodeThread() {
  return decode_thread_.Start(std::make_unique<DecodeThreadDelegate>(this));
}

bool AudioComponent::StartEncodeThread() {
  return encode_thread_.Start(std::make_unique<EncodeThreadDelegate>(this));
}

bool AudioComponent::StopDecodeThread() {
  return decode_thread_.Stop();
}

bool AudioComponent::StopEncodeThread() {
  return encode_thread_.Stop();
}

// Has to agree with CreateChain: a profile offered without a chain there would leave packets
// queuing up with no thread to take them.
bool AudioComponent::HasChain() const {
  return std::any_of(
      std::begin(kOfferedProfiles), std::end(kOfferedProfiles),
      [this](const AudioProfile& offered) { return profile_ == offered.id; });
}

// Builds the two stages a thread runs in turn. iLBC works at 8 kHz, so decoding raises the rate
// last and encoding lowers it first. Linear PCM needs the resampler alone; the pass-through second
// stage lets both loops treat the profiles alike.
bool AudioComponent::CreateChain(bool decoding,
                                 std::unique_ptr<AudioConverter>* first,
                                 std::unique_ptr<AudioConverter>* second) {
  if (profile_ == kAudioProfile_iLBC20) {
    if (decoding) {
      *first = std::make_unique<SysiLBCAudioDecoder>();
      *second = std::make_unique<AudioResampler>(kPhoneRate, kDeviceRate);
    } else {
      *first = std::make_unique<AudioResampler>(kDeviceRate, kPhoneRate);
      *second = std::make_unique<SysiLBCAudioEncoder>();
    }
    return true;
  }
  if (profile_ == kAudioProfile_LPCM20_8kHZ) {
    *first = decoding
                 ? std::make_unique<AudioResampler>(kPhoneRate, kDeviceRate)
                 : std::make_unique<AudioResampler>(kDeviceRate, kPhoneRate);
    *second = std::make_unique<DummyAudioConverter>();
    return true;
  }
  LOG(ERROR) << "Unknown profile '" << profile_ << "'. End Thread.";
  return false;
}

// Takes one packet at a time, drops or decodes it, then stores the result in playback_ring_ and
// queues a copy for the observers. The stop flag is looked at between packets, so a stop waits for
// the one in hand.
void AudioComponent::DecodeThreadProc() {
  LOG(INFO) << "Decoding thread begin";
  if (!CreateChain(true, &decoder0_, &decoder1_))
    return;

  // Kept from packet to packet, so that shedding once begun goes on down to the lower limit. The
  // count passed below leaves out the packet already popped.
  bool drop_mode = false;
  while (!decode_thread_.stopping()) {
    std::unique_ptr<AudioPacketData> packet = Pop(&input_queue_);
    if (!packet) {
      PlatformThread::Sleep(kIdleSleepMs);
      continue;
    }
    const int64 now = base::TimeTicks::Now().microseconds();
    if (ShouldDropPacket(kDropPolicy, input_queue_.count(),
                         TimeDiff(now, packet->received), &drop_mode)) {
      continue;
    }
    // A packet that fails to convert is skipped; later ones keep their place in the ring, since
    // each is stored at its own timestamp.
    if (!decoder0_->Convert(packet->data.data(),
                            static_cast<int>(packet->data.size())) ||
        !decoder1_->Convert(decoder0_->data(), decoder0_->size())) {
      continue;
    }
    const int bytes = decoder1_->size();
    const int64 time = TimeScale(packet->timestamp, kRateRatio);
    const AudioBufferList_t list = MonoList(decoder1_->data(), bytes);
    playback_ring_.Store(&list, static_cast<uint32>(bytes / kBytesPerFrame),
                         time);

    auto block = std::make_unique<AudioPacketData>();
    block->format = kLinearPcm;
    block->source = 1;
    block->timestamp = time;
    Append(*decoder1_, &block->data);
    decoded_queue_.push(block.release());
    // The block is queued before this check. One run empties the whole queue, so a run already
    // pending will take it along.
    if (!decode_done_call_.pending())
      decode_done_call_.Perform();
  }
  LOG(INFO) << "Decoding thread end";
}

// Reads 960-frame blocks from capture_ring_ and gathers their encoded form in packet and the raw
// 48 kHz samples in block until the packet is full. A block becomes 160 frames at 8 kHz: 320 bytes
// of linear PCM fill a packet at once, while iLBC gives 38 bytes and needs two blocks for its 76.
void AudioComponent::EncodeThreadProc() {
  LOG(INFO) << "Encoding thread begin";
  if (!CreateChain(false, &encoder0_, &encoder1_))
    return;
  const bool ilbc = profile_ == kAudioProfile_iLBC20;
  const uint32 format = ilbc ? kIlbc : kLinearPcm;
  const size_t threshold = ilbc ? kIlbcPacketBytes : kLinearPcmPacketBytes;

  std::vector<uint8> chunk(kEncodeBlockFrames * kBytesPerFrame);
  std::unique_ptr<AudioPacketData> packet;
  std::unique_ptr<AudioPacketData> block;
  CaptureCursor cursor(kEncodeBlockFrames, kEncodeMaxLagFrames);
  // Only kWait leads to a sleep; after any other result the cursor is asked again at once, so a
  // backlog is worked off without pauses.
  bool wait = false;
  while (!encode_thread_.stopping()) {
    if (wait)
      PlatformThread::Sleep(kIdleSleepMs);
    int64 position;
    const CaptureCursor::Result result =
        cursor.Read(&capture_ring_, chunk.data(), &position);
    wait = result == CaptureCursor::kWait;
    if (result != CaptureCursor::kBlock)
      continue;

    encoder0_->Convert(chunk.data(), static_cast<int>(chunk.size()));
    encoder1_->Convert(encoder0_->data(), encoder0_->size());
    if (!packet) {
      packet = std::make_unique<AudioPacketData>();
      packet->format = format;
      packet->source = 0;
      // Time of the packet's first block in phone frames: position 1920 gives 320. Later blocks
      // only add data.
      packet->timestamp = position / kRateRatio;
    }
    Append(*encoder1_, &packet->data);
    if (!block) {
      block = std::make_unique<AudioPacketData>();
      block->format = kLinearPcm;
      block->source = 0;
      block->timestamp = position;
    }
    block->data.insert(block->data.end(), chunk.begin(), chunk.end());
    // release() leaves both pointers null, so the next block read starts a new pair with its own
    // timestamps. The raw block holds 3840 bytes for iLBC and 1920 for linear PCM.
    if (packet->data.size() >= threshold) {
      send_queue_.push(packet.release());
      local_queue_.push(block.release());
      if (!encode_done_call_.pending())
        encode_done_call_.Perform();
    }
  }
  LOG(INFO) << "Encoding thread end";
}

// Drains the queue, since several blocks may share one run. A block is freed after its round of
// observers, so they must copy what they keep.
void AudioComponent::DecodeDone() {
  while (std::unique_ptr<AudioPacketData> block = Pop(&decoded_queue_))
    NotifyObservers(*block);
}

// The limit is given in packets, so the allowed sound is divided by what one holds: 200 ms, say,
// would be 5 iLBC packets or 10 linear ones. Without a connection packets are taken and dropped,
// but the observers still get the local block.
void AudioComponent::EncodeDone() {
  const size_t max_waiting =
      transport::kMaxQueuedSound / (profile_ == kAudioProfile_iLBC20
                                        ? kIlbcPacketDuration
                                        : kLinearPcmPacketDuration);
  while (std::unique_ptr<AudioPacketData> packet = Pop(&send_queue_)) {
    MessageParser msg(kAudioPacketMessage);
    WriteAudioPacket(*packet, &msg);
    if (transport()->IsConnected())
      transport()->SendRealTimeMsg(msg_id(), MessageBytes(msg), max_waiting);

    if (std::unique_ptr<AudioPacketData> block = Pop(&local_queue_))
      NotifyObservers(*block);
  }
}

void AudioComponent::NotifyObservers(const AudioPacketData& block) {
  FOR_EACH_OBSERVER(Observer, observers_,
                    audioComponentHasSampleBuffer(this, block));
}

}  // namespace component
