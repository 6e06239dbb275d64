#include "platform/audio_server/audio_server.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <thread>
#include <vector>

#include "base/test/scoped_test_dir.h"
#include "gtest/gtest.h"

namespace audio_server {
namespace {

class AudioServerTest : public testing::Test {
 protected:
  AudioServer::Options Options() {
    AudioServer::Options options;
    options.socketPath = dir_.path() + "/tonquayd.socket";
    options.driverPath = TONQUAY_MODULE_PATH;
    return options;
  }

  // A client of the server at `path`, or -1.
  static int Connect(const std::string& path) {
    int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path.c_str());
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) !=
        0) {
      close(fd);
      return -1;
    }
    return fd;
  }

  base::test::ScopedTestDir dir_;
};

TEST_F(AudioServerTest, ListensOnAPrivateSocketInPlaceOfAStaleOne) {
  AudioServer::Options options = Options();
  {
    // A socket file nobody listens on any more, as a crash leaves it.
    int fd = socket(AF_UNIX, SOCK_SEQPACKET, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, options.socketPath.c_str());
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)),
              0);
    close(fd);
  }
  std::string error;
  std::unique_ptr<AudioServer> server = AudioServer::Create(options, &error);
  ASSERT_TRUE(server) << error;
  struct stat st;
  ASSERT_EQ(lstat(options.socketPath.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  EXPECT_FALSE(AudioServer::Create(options, &error));
  EXPECT_EQ(error, "another server answers on " + options.socketPath);
  server.reset();
  EXPECT_NE(lstat(options.socketPath.c_str(), &st), 0);
}

TEST_F(AudioServerTest, RefusesWhatItCannotServe) {
  AudioServer::Options notASocket = Options();
  std::ofstream(notASocket.socketPath) << "data";
  AudioServer::Options noDriver = Options();
  noDriver.driverPath = dir_.path() + "/missing.so";
  AudioServer::Options oddBlocks = Options();
  oddBlocks.blockFrames = 3;
  AudioServer::Options longPath = Options();
  longPath.socketPath = dir_.path() + "/" + std::string(120, 's');

  for (const AudioServer::Options& options :
       {notASocket, noDriver, oddBlocks, longPath}) {
    std::string error;
    EXPECT_FALSE(AudioServer::Create(options, &error));
    EXPECT_FALSE(error.empty());
  }
  std::ifstream kept(notASocket.socketPath);
  std::string content;
  kept >> content;
  EXPECT_EQ(content, "data");
}

TEST_F(AudioServerTest, AClientThatNeverReadsDoesNotStallTheOthers) {
  AudioServer::Options options = Options();
  std::string error;
  std::unique_ptr<AudioServer> server = AudioServer::Create(options, &error);
  ASSERT_TRUE(server) << error;
  std::thread serving([&] { server->Run(); });

  // Requests until the server no longer takes them in (it waits on the
  // full socket of answers) or drops the client.
  int deaf = Connect(options.socketPath);
  ASSERT_GE(deaf, 0);
  timeval timeout = {2, 0};
  setsockopt(deaf, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof(timeout));
  const audio_protocol::MessageWriter list(
      audio_protocol::MessageType::kListDevices);
  for (int sent = 0; sent < 100000; ++sent) {
    if (!audio_protocol::SendMessage(deaf, list))
      break;
  }

  int other = Connect(options.socketPath);
  ASSERT_GE(other, 0);
  timeout = {5, 0};
  setsockopt(other, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
  ASSERT_TRUE(audio_protocol::SendMessage(other, list));
  std::vector<uint8_t> reply;
  ssize_t size = audio_protocol::ReceiveMessage(other, &reply);
  close(other);
  close(deaf);
  server->Shutdown();
  serving.join();
  ASSERT_GT(size, 0);
  EXPECT_EQ(audio_protocol::MessageReader(reply.data(), reply.size()).type(),
            audio_protocol::MessageType::kDeviceList);
}

}  // namespace
}  // namespace audio_server
