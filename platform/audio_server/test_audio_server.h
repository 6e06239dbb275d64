// For tests of the audio system's clients: an audio server on a thread of
// the test, with a driver module, listening in a fresh private folder that
// LUMORA_RUNTIME_DIR points the client library to while it exists. Made and
// destroyed on the test's main thread, before and after its other threads.
#ifndef PLATFORM_AUDIO_SERVER_TEST_AUDIO_SERVER_H_
#define PLATFORM_AUDIO_SERVER_TEST_AUDIO_SERVER_H_

#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "base/test/scoped_test_dir.h"
#include "platform/audio_protocol/audio_protocol.h"
#include "platform/audio_server/audio_server.h"
#include "platform/runtime_dir/runtime_dir.h"

namespace audio_server {

class TestAudioServer {
 public:
  // With an empty `driverPath` no server runs, but the folder still
  // exists: the audio system as it is with tonquayd not started.
  explicit TestAudioServer(const std::string& driverPath)
      : driverPath_(driverPath) {
    setenv(runtime_dir::kOverrideVariable, dir_.path().c_str(), 1);
    Start();
  }
  ~TestAudioServer() {
    Stop();
    unsetenv(runtime_dir::kOverrideVariable);
  }
  TestAudioServer(const TestAudioServer&) = delete;
  TestAudioServer& operator=(const TestAudioServer&) = delete;

  bool running() const { return server_ != nullptr; }
  const std::string& error() const { return error_; }

  // Starts the server again after Stop, as when its daemon is restarted.
  void Start() {
    if (server_ || driverPath_.empty())
      return;
    AudioServer::Options options;
    options.socketPath = audio_protocol::DefaultSocketPath();
    options.driverPath = driverPath_;
    server_ = AudioServer::Create(options, &error_);
    if (server_)
      thread_ = std::thread([this] { server_->Run(); });
  }

  // Ends the server and closes every client's connection, as when its
  // process dies.
  void Stop() {
    if (!server_)
      return;
    server_->Shutdown();
    thread_.join();
    server_.reset();
  }

 private:
  base::test::ScopedTestDir dir_;
  const std::string driverPath_;
  std::string error_;
  std::unique_ptr<AudioServer> server_;
  std::thread thread_;
};

}  // namespace audio_server

#endif  // PLATFORM_AUDIO_SERVER_TEST_AUDIO_SERVER_H_
