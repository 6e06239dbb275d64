// The host's video path from a picture message to the frame file: framing,
// the transport's delivery, reading, JPEG decoding, the fit into the
// plug-in's 320x240 and the '2vuy' write, for 640x480, 1280x720 and
// 1920x1080 pictures at quality 80, beside a plain libturbojpeg decode of
// the same bytes in the same rounds. The phone is an in-memory connection,
// so no socket time counts. The path must come close to the bare decode:
// plain/path at least 0.7 at 640x480 and 0.85 above.

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/four_char_code.h"
#include "base/test/scoped_env_var.h"
#include "base/test/scoped_test_dir.h"
#include "bench/video/picture_benchmark.h"
#include "components/message_bytes.h"
#include "components/message_parser.h"
#include "components/video/host/video_component.h"
#include "components/video/host/video_driver.h"
#include "components/video/video_messages.h"
#include "lumora_build_config.h"
#include "platform/runtime_dir/runtime_dir.h"
#include "tests/peer/host_harness.h"
#include "transport/transport.h"
#include "transport/transport_constants.h"

namespace {

using component::VideoFrameData;

// Counts the pictures that got through.
class Counter : public component::VideoComponent::Observer {
 public:
  void videoComponentHasFrame(component::VideoComponent*,
                              const VideoFrameData&) override {
    ++count;
  }
  int count = 0;
};

void Print(const char* what, double seconds) {
  std::printf("  %-28s %7.1f pictures/s  %8.1f us/picture\n", what, 1 / seconds,
              seconds * 1e6);
}

bool Run(int width, int height, double target) {
  VideoFrameData jpeg;
  jpeg.width = width;
  jpeg.height = height;
  jpeg.key_frame = true;
  jpeg.format = base::FourCharCode("jpeg");
  jpeg.data = bench::CameraLikeJpeg(width, height);
  component::MessageParser msg(component::kVideoFrameMessage);
  component::WriteVideoFrame(jpeg, &msg);
  const std::vector<signed char> message = component::MessageBytes(msg);

  bench::PlainJpegDecoder plain;
  transport::Transport transport;
  transport::test::ConfigureAsHost(&transport);
  component::VideoComponent video(&transport, transport::kVideoComponentID);
  component::VideoDriver driver;
  Counter counter;
  video.AddObserver(&driver);
  video.AddObserver(&counter);
  transport::test::FakeHostHarness harness(&transport);
  transport::test::ScriptedPeer* phone = harness.ConnectPhone();
  phone->SendHandshake(LUMORA_APP_ID, transport::test::PeerVersion(2, 0, 1), 1,
                       nullptr);
  harness.RunUntil([&] { return transport.IsConnected(); });
  transport.SetClientAuthorized(true);
  const std::vector<double> seconds = bench::SecondsPerPicture({
      [&] { return plain.Decode(jpeg.data); },
      [&] {
        const int before = counter.count;
        phone->SendMessage(transport::kVideoComponentID, message);
        harness.RunUntil([&] { return counter.count != before; });
        return counter.count == before + 1;
      },
  });
  video.RemoveObserver(&driver);
  video.RemoveObserver(&counter);
  if (seconds.empty()) {
    std::printf("%dx%d: a step failed\n", width, height);
    return false;
  }
  const double ratio = seconds[0] / seconds[1];
  std::printf("%dx%d JPEG, quality 80, %zu bytes, into 320x240\n", width,
              height, jpeg.data.size());
  Print("plain libturbojpeg decode", seconds[0]);
  Print("message to frame file", seconds[1]);
  std::printf("  ratio plain/path %.2f (target >= %.2f): %s\n", ratio, target,
              bench::Verdict(ratio >= target));
  return true;
}

}  // namespace

int main() {
  // The frame file goes into a private folder of the run's own.
  base::test::ScopedTestDir dir;
  base::test::ScopedEnvVar runtime(runtime_dir::kOverrideVariable,
                                   dir.path().c_str());
  const bool ran =
      Run(640, 480, 0.7) && Run(1280, 720, 0.85) && Run(1920, 1080, 0.85);
  const std::string file = dir.path() + "/com.trevalloc.shmem.KestovaVdig";
  if (access(file.c_str(), F_OK) != 0) {
    std::printf("no frame file was written\n");
    return 1;
  }
  return ran ? 0 : 1;
}
