// Hostile peers against the host's transport on 127.0.0.1, each beside a
// conforming phone, with the host on this thread's run loop and the peers on
// threads of their own:
//   (a) a peer flooding 64 MB of garbage while the phone streams pictures:
//       the loop's longest stall and the peak memory growth;
//   (b) decoding 8 MB of empty frames against 8 MB of 100 KB frames: the
//       ratio of their times per byte;
//   (c) 500 idle connections, then the phone: is it authorised and heard;
//   (d) one burst of 160,000 small frames: the loop's longest stall;
//   (e) a phone that stops reading for 60 s: the age of the first sound it
//       keeps when it reads again, and the memory growth meanwhile; then
//       the same with iLBC and a shorter pause.
// A stall is the lateness of a 10 ms repeating timer on the host's loop.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "LumoraiPhone/Sources/audio/lumora_audio_component.h"
#include "LumoraiPhone/Sources/transport/AuthorizationTransport.h"
#include "LumoraiPhone/Sources/transport/BasePacketReceiver.h"
#include "base/time.h"
#include "base/values.h"
#include "components/audio/audio_messages.h"
#include "components/audio/audio_packet_data.h"
#include "components/audio/audio_stream_sync.h"
#include "components/audio/host/audio_component.h"
#include "components/auth/auth_component.h"
#include "components/message_bytes.h"
#include "components/message_parser.h"
#include "lumora_build_config.h"
#include "platform/cf/run_loop.h"
#include "platform/cf/run_loop_timer.h"
#include "platform/cf/test_util.h"
#include "tests/peer/host_harness.h"
#include "tests/peer/scripted_peer.h"
#include "transport/frame_format.h"
#include "transport/protocol_decoder.h"
#include "transport/protocol_encoder.h"
#include "transport/transport.h"
#include "transport/transport_constants.h"

namespace {

using transport::test::ScriptedPeer;
using SteadyClock = std::chrono::steady_clock;

double Ms(SteadyClock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// The resident set of this process, in bytes.
long Rss() {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == "VmRSS:") {
      long kb = 0;
      status >> kb;
      return kb * 1024;
    }
  }
  return 0;
}

// A raw connection to the host that says nothing, or floods it.
int Dial(unsigned short port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const cf::SocketAddress address = cf::LoopbackAddress(AF_INET, port);
  if (fd >= 0 && ::connect(fd, address.get(), address.length) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Whether the host has closed `fd`, without waiting.
bool ClosedByHost(int fd) {
  char byte;
  const ssize_t n = ::recv(fd, &byte, 1, MSG_DONTWAIT | MSG_PEEK);
  return n == 0 || (n < 0 && errno != EAGAIN);
}

// Everything of one run: the transport on this thread's loop, the phone's
// authorisation granted at its first request, its pictures counted, and
// the stall timer.
class Host {
 public:
  Host() {
    transport::test::ConfigureAsHost(&transport_);
    transport_.AddObserver(&auth_);
    transport_.AddObserver(&video_);
    transport_.StartListen(0);
    loop_ = cf::RunLoop::Current();
    last_tick_ = SteadyClock::now();
    ticker_ = std::make_unique<cf::RunLoopTimer>(loop_, loop_->Now() + kTick,
                                                 kTick, [this] { Tick(); });
    ticker_->Add({cf::kCommonModes});
    rss_start_ = Rss();
  }
  ~Host() {
    transport_.RemoveObserver(&auth_);
    transport_.RemoveObserver(&video_);
  }

  unsigned short port() const { return transport_.GetLocalPort(); }
  transport::Transport* transport() { return &transport_; }
  // Runs the loop until `done` holds or `seconds` went by.
  void RunUntil(const std::function<bool()>& done, double seconds) {
    const auto end =
        SteadyClock::now() + std::chrono::duration<double>(seconds);
    while (!done() && SteadyClock::now() < end)
      loop_->RunInMode(cf::kDefaultMode, 0.01, true);
  }
  // Measures from here on.
  void Reset() {
    worst_stall_ms_ = 0;
    rss_start_ = Rss();
    rss_peak_ = rss_start_;
    last_tick_ = SteadyClock::now();
  }

  double worst_stall_ms() const { return worst_stall_ms_; }
  double rss_growth_mb() const { return (rss_peak_ - rss_start_) / 1048576.0; }
  int pictures() const { return pictures_; }
  bool authorised() const { return authorised_; }

 private:
  static constexpr cf::Duration kTick = std::chrono::milliseconds(10);

  class Channel : public transport::Transport::Observer {
   public:
    Channel(unsigned int id, std::function<void()> on) : id_(id), on_(on) {}
    unsigned int msg_id() const override { return id_; }
    void transportDidReceiveMessage(transport::Transport*,
                                    unsigned int,
                                    const std::vector<signed char>&) override {
      on_();
    }

   private:
    unsigned int id_;
    std::function<void()> on_;
  };

  void Tick() {
    const auto now = SteadyClock::now();
    worst_stall_ms_ =
        std::max(worst_stall_ms_, Ms(now - last_tick_) - Ms(kTick));
    last_tick_ = now;
    rss_peak_ = std::max(rss_peak_, Rss());
  }

  transport::Transport transport_;
  Channel auth_{transport::kAuthComponentID, [this] {
                  authorised_ = true;
                  transport_.SetClientAuthorized(true);
                }};
  Channel video_{transport::kVideoComponentID, [this] { ++pictures_; }};
  cf::RunLoop* loop_ = nullptr;
  std::unique_ptr<cf::RunLoopTimer> ticker_;
  SteadyClock::time_point last_tick_;
  double worst_stall_ms_ = 0;
  long rss_start_ = 0;
  long rss_peak_ = 0;
  int pictures_ = 0;
  bool authorised_ = false;
};

// A conforming phone on its own thread: handshake, authorisation request,
// then `pictures` pictures of 100 KB at 30 a second.
class Phone {
 public:
  Phone(unsigned short port, int pictures)
      : thread_([this, port, pictures] { Run(port, pictures); }) {}
  ~Phone() { thread_.join(); }
  bool done() const { return done_; }

 private:
  void Run(unsigned short port, int pictures) {
    std::unique_ptr<ScriptedPeer> peer = transport::test::ConnectPeer(port);
    if (peer) {
      const transport::VersionWords version =
          transport::test::PeerVersion(2, 0, 1, 17);
      peer->SendHandshake(
          LUMORA_APP_ID, version, 1,
          transport::test::PhoneInfo(LUMORA_APP_ID, version).get());
      peer->SendMessage(transport::kAuthComponentID, {1, 0, 0, 0});
      const std::vector<signed char> picture(100 * 1024, 7);
      for (int i = 0; i < pictures && !peer->closed(); ++i) {
        peer->SendMessage(transport::kVideoComponentID, picture);
        peer->Poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(33));
      }
    }
    done_ = true;
  }

  std::atomic<bool> done_{false};
  std::thread thread_;
};

void FloodWhileStreaming() {
  Host host;
  constexpr size_t kFlood = 64 << 20;
  constexpr int kPictures = 90;
  host.RunUntil([] { return false; }, 0.1);
  host.Reset();
  std::atomic<size_t> flooded{0};
  std::atomic<bool> flood_done{false};
  std::thread flood([&, port = host.port()] {
    const int fd = Dial(port);
    std::mt19937 random(1);
    std::vector<uint8_t> garbage(1 << 20);
    for (uint8_t& byte : garbage)
      byte = static_cast<uint8_t>(random());
    while (fd >= 0 && flooded < kFlood) {
      const ssize_t n =
          ::send(fd, garbage.data(), garbage.size(), MSG_NOSIGNAL);
      if (n <= 0)
        break;
      flooded += static_cast<size_t>(n);
    }
    if (fd >= 0)
      ::close(fd);
    flood_done = true;
  });
  {
    Phone phone(host.port(), kPictures);
    host.RunUntil([&] { return phone.done() && flood_done; }, 60);
    host.RunUntil([&] { return host.pictures() == kPictures; }, 2);
  }
  flood.join();
  std::printf(
      "(a) flood of %zu MB garbage beside a phone streaming pictures\n"
      "    longest stall %.1f ms (limit 20), peak memory growth %.1f MB "
      "(limit 16), pictures heard %d of %d, phone authorised %s\n",
      flooded.load() >> 20, host.worst_stall_ms(), host.rss_growth_mb(),
      host.pictures(), kPictures, host.authorised() ? "yes" : "no");
}

// Frames of `payload` bytes filling about `total` bytes.
std::vector<char> Frames(size_t payload, size_t total) {
  transport::ProtocolEncoder encoder;
  const std::vector<char> body(payload, 3);
  std::vector<char> stream;
  while (stream.size() < total) {
    unsigned long length = 0;
    encoder.encode(transport::kVideoComponentID, body.data(), body.size(),
                   &length);
    stream.insert(stream.end(), encoder.frame().begin(), encoder.frame().end());
  }
  return stream;
}

// Seconds per byte the host takes for `stream`, written at once by an
// authorised phone: from the write to the last message heard.
double HostSecondsPerByte(const std::vector<char>& stream, int frames) {
  Host host;
  std::unique_ptr<ScriptedPeer> phone =
      transport::test::ConnectPeer(host.port());
  phone->SendHandshake(LUMORA_APP_ID, transport::test::PeerVersion(2, 0, 1, 17),
                       1, nullptr);
  phone->SendMessage(transport::kAuthComponentID, {1, 0, 0, 0});
  host.RunUntil([&] { return host.authorised(); }, 5);
  const auto start = SteadyClock::now();
  std::thread writer([&] {
    phone->SendBytes(std::vector<uint8_t>(stream.begin(), stream.end()));
  });
  host.RunUntil([&] { return host.pictures() >= frames; }, 60);
  const double seconds = Ms(SteadyClock::now() - start) / 1000;
  writer.join();
  return host.pictures() >= frames
             ? seconds / static_cast<double>(stream.size())
             : 0;
}

// The frame decoder alone, in arrivals of 256 KiB, the most a socket read
// takes in one pass.
double DecoderSecondsPerByte(const std::vector<char>& stream) {
  std::vector<char> payload(transport::kMaxReceivePayloadSize);
  transport::ProtocolDecoder decoder;
  const auto start = SteadyClock::now();
  for (size_t at = 0; at < stream.size(); at += 256 << 10) {
    decoder.collect(stream.data() + at,
                    std::min<size_t>(256 << 10, stream.size() - at));
    unsigned int id;
    unsigned long length;
    while (decoder.decode(&id, payload.data(), &length)) {
    }
  }
  return Ms(SteadyClock::now() - start) / 1000 /
         static_cast<double>(stream.size());
}

void DecodeEmptyAgainstLargeFrames() {
  const std::vector<char> empty = Frames(0, 8 << 20);
  const std::vector<char> large = Frames(100 * 1024, 8 << 20);
  const int empty_frames = static_cast<int>(empty.size() / 28);
  const int large_frames = static_cast<int>(large.size() / (100 * 1024 + 28));
  const double host_empty = HostSecondsPerByte(empty, empty_frames);
  const double host_large = HostSecondsPerByte(large, large_frames);
  const double decoder_empty = DecoderSecondsPerByte(empty);
  const double decoder_large = DecoderSecondsPerByte(large);
  std::printf(
      "(b) 8 MB as %d empty frames against %d frames of 100 KB, through the "
      "host: %.1f against %.1f ns/byte\n"
      "    ratio %.2f (limit 2); the frame decoder alone: %.2f against %.2f "
      "ns/byte (%.0f ns a frame)\n",
      empty_frames, large_frames, host_empty * 1e9, host_large * 1e9,
      host_empty / host_large, decoder_empty * 1e9, decoder_large * 1e9,
      decoder_empty * 28 * 1e9);
}

void IdleConnectionsThenAPhone() {
  Host host;
  constexpr int kIdle = 500;
  std::vector<int> idle;
  for (int i = 0; i < kIdle; ++i) {
    idle.push_back(Dial(host.port()));
    host.RunUntil([] { return false; }, 0.001);
  }
  host.RunUntil([] { return false; }, 0.2);
  constexpr int kPictures = 30;
  const auto start = SteadyClock::now();
  double authorised_after = -1;
  {
    Phone phone(host.port(), kPictures);
    host.RunUntil(
        [&] {
          if (authorised_after < 0 && host.authorised())
            authorised_after = Ms(SteadyClock::now() - start);
          return phone.done() && host.pictures() == kPictures;
        },
        30);
  }
  const long open = std::count_if(idle.begin(), idle.end(),
                                  [](int fd) { return !ClosedByHost(fd); });
  for (int fd : idle)
    ::close(fd);
  std::printf(
      "(c) %d idle connections, then a phone: authorised %s (after %.0f ms), "
      "pictures heard %d of %d; idle connections the host still holds %ld\n",
      kIdle, host.authorised() ? "yes" : "no", authorised_after,
      host.pictures(), kPictures, open);
}

void BurstOfSmallFrames() {
  Host host;
  std::unique_ptr<ScriptedPeer> phone =
      transport::test::ConnectPeer(host.port());
  const transport::VersionWords version =
      transport::test::PeerVersion(2, 0, 1, 17);
  phone->SendHandshake(LUMORA_APP_ID, version, 1, nullptr);
  phone->SendMessage(transport::kAuthComponentID, {1, 0, 0, 0});
  host.RunUntil([&] { return host.authorised(); }, 5);
  constexpr int kFrames = 160000;
  const std::vector<char> burst = Frames(8, kFrames * (8 + 28));
  host.Reset();
  std::thread writer([&] {
    phone->SendBytes(std::vector<uint8_t>(burst.begin(), burst.end()));
  });
  const auto start = SteadyClock::now();
  host.RunUntil([&] { return host.pictures() >= kFrames; }, 60);
  const double took = Ms(SteadyClock::now() - start);
  writer.join();
  std::printf(
      "(d) one burst of %d frames of 36 bytes (%zu bytes): longest stall "
      "%.1f ms (limit 50); %d delivered in %.0f ms\n",
      kFrames, burst.size(), host.worst_stall_ms(), host.pictures(), took);
}

// The phone's audio channel as the benchmark watches it, on the phone's own
// transport: it selects `profile` once connected and passes every sound
// packet it reads through the filter the phone's audio component uses,
// telling `on_sound` the packet's time stamp (8 kHz frames) and whether the
// phone keeps it.
class SoundChannel : public phone::BasePacketReceiver {
 public:
  SoundChannel(phone::BaseTransport* transport,
               const char* profile,
               std::function<void(int64_t, bool)> on_sound)
      : BasePacketReceiver(transport, transport::kAudioComponentID),
        profile_(profile),
        on_sound_(std::move(on_sound)) {}

  void transportDidConnect(phone::BaseTransport*) override {
    component::MessageParser select(component::kSelectProfileMessage);
    DictionaryValue profile;
    profile.SetString(component::kProfileIdKey, profile_);
    select.WriteDictionaryValue(profile);
    send(component::MessageBytes(select));
  }
  void packetReceivedWithID(const std::vector<signed char>& data,
                            uint32_t) override {
    component::MessageParser msg(reinterpret_cast<const char*>(data.data()),
                                 static_cast<int>(data.size()), false);
    if (msg.type() != component::kAudioPacketMessage)
      return;
    std::unique_ptr<DictionaryValue> info(msg.ReadDictionaryValue());
    if (!info)
      return;
    component::AudioPacketData packet;
    component::ReadAudioPacket(*info, &msg, &packet);
    on_sound_(
        packet.timestamp,
        filter_.Keep(packet.timestamp, base::TimeTicks::Now().microseconds()));
  }

 private:
  const char* const profile_;
  std::function<void(int64_t, bool)> on_sound_;
  component::LateSoundFilter filter_ =
      phone::LumoraAudioComponent::NewLateSoundFilter();
};

class AcceptEveryPhone : public component::AuthComponent::Observer {
  void authComponentDidReceiveAuthData(component::AuthComponent* auth,
                                       const component::AuthData&) override {
    auth->Accept();
  }
};

// (e): the host's audio component sends the desktop's sound, fed in blocks
// of 20 ms by a timer on the host's loop, to the phone's transport on a thread
// of its own, which reads, stops reading for a while (its run loop held, as
// when the phone program stalls), then reads again.
void PhoneThatStopsReading(const char* profile, double pause_seconds) {
  Host host;
  component::AuthComponent auth(host.transport(), transport::kAuthComponentID);
  AcceptEveryPhone accept;
  auth.AddObserver(&accept);
  component::AudioComponent audio(host.transport(),
                                  transport::kAudioComponentID);
  // Device frames fed so far, at 48 kHz; the packets count the phone's
  // 8 kHz frames. As a device's clock does, the feed keeps pace with real
  // time when the loop is late.
  std::atomic<int64_t> fed{0};
  std::vector<int16_t> block(960, 1000);
  cf::RunLoop* loop = cf::RunLoop::Current();
  const auto feed_start = SteadyClock::now();
  cf::RunLoopTimer feeder(
      loop, loop->Now(), std::chrono::milliseconds(20), [&] {
        const int64_t due =
            std::chrono::duration_cast<std::chrono::microseconds>(
                SteadyClock::now() - feed_start)
                .count() *
            48 / 1000;
        while (fed + 960 <= due) {
          audio.audioDriverRecordCallback(nullptr, block.data(), 1920, fed);
          fed += 960;
        }
      });
  feeder.Add({cf::kCommonModes});
  auto age_ms = [&fed](int64_t stamp) {
    return static_cast<double>(fed - stamp * 6) / 48.0;
  };

  std::atomic<bool> paused{false};
  std::atomic<bool> done{false};
  int read_before = 0, kept_before = 0, dropped = 0;
  double oldest_ms = 0, first_kept_ms = -1, latest_ms = -1;
  std::thread phone([&, port = host.port()] {
    phone::AuthorizationTransport transport(LUMORA_APP_ID);
    bool resumed = false;
    SoundChannel channel(&transport, profile, [&](int64_t stamp, bool kept) {
      if (!resumed) {
        ++read_before;
        kept_before += kept;
      } else if (first_kept_ms < 0 && !kept) {
        ++dropped;
        oldest_ms = std::max(oldest_ms, age_ms(stamp));
      } else if (kept) {
        if (first_kept_ms < 0)
          first_kept_ms = age_ms(stamp);
        latest_ms = age_ms(stamp);
      }
    });
    transport.connectToAddress(htonl(INADDR_LOOPBACK), port);
    cf::RunLoop* phone_loop = cf::RunLoop::Current();
    const auto run_for = [&](double seconds) {
      const auto end =
          SteadyClock::now() + std::chrono::duration<double>(seconds);
      while (SteadyClock::now() < end)
        phone_loop->RunInMode(cf::kDefaultMode, 0.005, true);
    };
    run_for(2);
    paused = true;
    std::this_thread::sleep_for(std::chrono::duration<double>(pause_seconds));
    resumed = true;
    paused = false;
    run_for(1);
    transport.disconnect();
    cf::RunPendingPasses(phone_loop);
    done = true;
  });
  host.RunUntil([&] { return paused.load(); }, 10);
  host.Reset();
  host.RunUntil([&] { return !paused.load(); }, pause_seconds + 10);
  const double growth = host.rss_growth_mb();
  host.RunUntil([&] { return done.load(); }, 10);
  phone.join();
  auth.RemoveObserver(&accept);
  std::printf(
      "(e) a phone that stops reading for %.0f s (%s; before it %d sound "
      "packets read, %d kept)\n"
      "    memory growth meanwhile %.2f MB (limit 2); on reading again: %d "
      "packets dropped as late (oldest %.1f s), then the first kept, %.0f "
      "ms old (limit 250); sound kept 1 s later %.0f ms old\n",
      pause_seconds, profile, read_before, kept_before, growth, dropped,
      oldest_ms / 1000, first_kept_ms, latest_ms);
}

}  // namespace

int main() {
  FloodWhileStreaming();
  DecodeEmptyAgainstLargeFrames();
  IdleConnectionsThenAPhone();
  BurstOfSmallFrames();
  PhoneThatStopsReading(component::kAudioProfile_LPCM20_8kHZ, 60);
  PhoneThatStopsReading(component::kAudioProfile_iLBC20, 5);
  return 0;
}
