/*
 * Tests the audio server from outside, through its socket and the results of Create. The
 * AudioServerTest cases create servers in a scratch directory and look at the socket file and the
 * error text, without calling Run. The last test uses a TestAudioServer and raw client connections
 * to check that one client's unread answers do not hold up another.
 */
#include "platform/audio_server/audio_server.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <vector>

#include "base/test/scoped_test_dir.h"
#include "gtest/gtest.h"
#include "platform/audio_server/test_audio_server.h"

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
    // Closing does not remove the file bind made, which leaves the stale socket the server has to
    // replace.
    close(fd);
  }
  std::string error;
  std::unique_ptr<AudioServer> server = AudioServer::Create(options, &error);
  ASSERT_TRUE(server) << error;
  struct stat st;
  ASSERT_EQ(lstat(options.socketPath.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // The first server is not in Run, but its listening socket still completes connections, which is
  // enough to count as answering.
  EXPECT_FALSE(AudioServer::Create(options, &error));
  EXPECT_EQ(error, "another server answers on " + options.socketPath);
  server.reset();
  // Destroying the server removed its socket file.
  EXPECT_NE(lstat(options.socketPath.c_str(), &st), 0);
}

TEST_F(AudioServerTest, RefusesWhatItCannotServe) {
  AudioServer::Options notASocket = Options();
  // The next two cases share this path, but Create fails on the driver or the block size before it
  // looks at the socket.
  std::ofstream(notASocket.socketPath) << "data";
  AudioServer::Options noDriver = Options();
  noDriver.driverPath = dir_.path() + "/missing.so";
  AudioServer::Options oddBlocks = Options();
  oddBlocks.blockFrames = 3;
  AudioServer::Options longPath = Options();
  // Longer than sun_path, which holds 108 bytes on Linux.
  longPath.socketPath = dir_.path() + "/" + std::string(120, 's');

  for (const AudioServer::Options& options :
       {notASocket, noDriver, oddBlocks, longPath}) {
    std::string error;
    EXPECT_FALSE(AudioServer::Create(options, &error));
    EXPECT_FALSE(error.empty());
  }
  // The refused server must have left the ordinary file and its content alone.
  std::ifstream kept(notASocket.socketPath);
  std::string content;
  kept >> content;
  EXPECT_EQ(content, "data");
}

// A connection to the test server, closed before the server stops.
class Client {
 public:
  Client() : fd_(socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0)) {
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, audio_protocol::DefaultSocketPath().c_str());
    // Kept for the test to assert on, since gtest's ASSERT macros cannot be used in a constructor.
    connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&address),
                         sizeof(address)) == 0;
  }
  ~Client() { close(fd_); }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  int fd() const { return fd_; }
  bool connected() const { return connected_; }

 private:
  const int fd_;
  bool connected_ = false;
};

TEST(AudioServerClientsTest, AClientThatNeverReadsDoesNotStallTheOthers) {
  // Declared before the clients, so it is destroyed after them.
  TestAudioServer server(TONQUAY_MODULE_PATH);
  ASSERT_TRUE(server.running()) << server.error();
  const audio_protocol::MessageWriter list(
      audio_protocol::MessageType::kListDevices);

  // Requests until the server no longer takes them in (it waits on the
  // full socket of answers) or drops the client.
  Client deaf;
  ASSERT_TRUE(deaf.connected());
  // Ends a blocked send after two seconds, so the loop below finishes even if the server stops
  // reading.
  timeval timeout = {2, 0};
  setsockopt(deaf.fd(), SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof(timeout));
  for (int sent = 0; sent < 100000; ++sent) {
    if (!audio_protocol::SendMessage(deaf.fd(), list))
      break;
  }

  Client other;
  ASSERT_TRUE(other.connected());
  // A stalled server then fails the receive after five seconds instead of hanging the test.
  timeout = {5, 0};
  setsockopt(other.fd(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
  ASSERT_TRUE(audio_protocol::SendMessage(other.fd(), list));
  std::vector<uint8_t> reply;
  ASSERT_GT(audio_protocol::ReceiveMessage(other.fd(), &reply), 0);
  EXPECT_EQ(audio_protocol::MessageReader(reply.data(), reply.size()).type(),
            audio_protocol::MessageType::kDeviceList);
}

}  // namespace
}  // namespace audio_server
