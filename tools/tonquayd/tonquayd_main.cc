// tonquayd: the audio system of this desktop. It loads the Tonquay driver
// into the kernel audio family and serves its devices on a socket in the
// private runtime folder until it gets SIGINT or SIGTERM.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/audio_protocol/audio_protocol.h"
#include "platform/audio_server/audio_server.h"

namespace {

// A signal handler gets no context argument, so it finds the server here. Null whenever there is
// no server to stop.
audio_server::AudioServer* g_server = nullptr;

// Runs in the middle of whatever the signal interrupts, so Shutdown must keep to what is allowed
// in a signal handler.
void OnSignal(int) {
  if (g_server)
    g_server->Shutdown();
}

int Usage() {
  std::fprintf(stderr,
               "usage: tonquayd [--driver PATH] [--socket PATH] "
               "[--block-frames N]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  audio_server::AudioServer::Options options;
  options.driverPath = TONQUAY_DRIVER_PATH;
  options.socketPath = audio_protocol::DefaultSocketPath();
  // Flags come in pairs with their values, and a repeated flag overrides the earlier one.
  for (int i = 1; i < argc; ++i) {
    std::string flag = argv[i];
    if (i + 1 == argc)
      return Usage();
    const char* value = argv[++i];
    if (flag == "--driver") {
      options.driverPath = value;
    } else if (flag == "--socket") {
      options.socketPath = value;
    } else if (flag == "--block-frames") {
      char* end = nullptr;
      unsigned long frames = std::strtoul(value, &end, 10);
      // The first test catches empty text, for which *end is also the terminator. "64x" fails on
      // *end, and 1 to 4096 pass.
      if (*value == '\0' || *end != '\0' || frames == 0 || frames > 4096)
        return Usage();
      options.blockFrames = static_cast<uint32_t>(frames);
    } else {
      return Usage();
    }
  }
  // Tested after the flags, so --socket can make up for an empty default.
  if (options.socketPath.empty()) {
    std::fprintf(stderr, "tonquayd: no private runtime folder\n");
    return 1;
  }

  std::string error;
  std::unique_ptr<audio_server::AudioServer> server =
      audio_server::AudioServer::Create(options, &error);
  if (!server) {
    std::fprintf(stderr, "tonquayd: %s\n", error.c_str());
    return 1;
  }
  // Set before the handlers are installed, so that a signal they catch finds the server.
  g_server = server.get();
  struct sigaction action;
  std::memset(&action, 0, sizeof(action));
  action.sa_handler = OnSignal;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);

  std::printf("tonquayd: listening on %s\n", options.socketPath.c_str());
  // Run holds the thread, and a piped stdout would keep the line in its buffer meanwhile.
  std::fflush(stdout);
  server->Run();
  // Cleared before the return destroys the server, so a late signal does nothing.
  g_server = nullptr;
  return 0;
}
