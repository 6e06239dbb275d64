/*
 * Exercises a stream pair over real connected sockets, with the run loop, both streams and the
 * peer all on the test's own thread. A test opens the streams with Open(), acts as the peer
 * through peer_, then runs the loop until the event logs or a stream's status show the outcome.
 * Events are delivered only while the loop runs, so what a call changes at once can be checked
 * before the next run, and what it reports after it. Callbacks passed to Open() run after the
 * event is logged.
 */
#include "platform/cf/socket_stream.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "gtest/gtest.h"
#include "platform/cf/run_loop.h"
#include "platform/cf/test_util.h"

namespace cf {
namespace {

constexpr uint32_t kAllEvents =
    kStreamOpenCompleted | kStreamHasBytesAvailable | kStreamCanAcceptBytes |
    kStreamErrorOccurred | kStreamEndEncountered;

// Streams on the accepted end of a loopback connection; the test plays the
// peer on the other end with plain calls.
class SocketStreamTest : public testing::Test {
 protected:
  void SetUp() override { Connect(); }
  void TearDown() override {
    // Dropping both streams closes the accepted descriptor, which they own together; only the
    // peer's end is left to close by hand.
    streams_ = {};
    if (peer_ >= 0)
      close(peer_);
  }

  // A new connection, with new streams and no events yet.
  void Connect() {
    // Lets a test connect again: the previous pair and peer go first. On the first call there are
    // no streams and peer_ is -1, so this does nothing.
    TearDown();
    auto [accepted, client] = LoopbackConnection();
    peer_ = client;
    fd_ = accepted;
    streams_ = CreateStreamPairWithSocket(accepted);
    read_events_.clear();
    write_events_.clear();
  }

  // Schedules and opens both streams, logging their events, and runs until
  // both are open.
  void Open(Stream::Callback on_read = nullptr,
            Stream::Callback on_write = nullptr) {
    streams_.read->SetClient(kAllEvents, [this, on_read](StreamEvent event) {
      read_events_.push_back(event);
      if (on_read)
        on_read(event);
    });
    streams_.write->SetClient(kAllEvents, [this, on_write](StreamEvent event) {
      write_events_.push_back(event);
      if (on_write)
        on_write(event);
    });
    for (Stream* stream : {static_cast<Stream*>(streams_.read.get()),
                           static_cast<Stream*>(streams_.write.get())}) {
      stream->Schedule(loop_, {kDefaultMode});
      EXPECT_TRUE(stream->Open());
      EXPECT_EQ(StreamStatus::kOpening, stream->status());
    }
    // Open() only queues open-completed, so nothing may be logged before the loop runs.
    EXPECT_TRUE(read_events_.empty());
    EXPECT_TRUE(RunUntil(loop_, [this] {
      return streams_.read->status() == StreamStatus::kOpen &&
             streams_.write->status() == StreamStatus::kOpen;
    }));
  }
  void PeerSends(size_t count) {
    std::vector<char> bytes(count, 'x');
    ASSERT_EQ(static_cast<ssize_t>(count), send(peer_, bytes.data(), count, 0));
  }
  int Count(const std::vector<StreamEvent>& events, StreamEvent event) {
    return static_cast<int>(std::count(events.begin(), events.end(), event));
  }

  RunLoop* const loop_ = RunLoop::Current();
  // -1 once closed or handed to other streams, so that TearDown() does not close it a second time.
  int peer_ = -1;
  // Only the number: streams_ owns the descriptor. It stays set after they close it, so that a
  // test can probe for that.
  int fd_ = -1;
  StreamPair streams_;
  std::vector<StreamEvent> read_events_;
  std::vector<StreamEvent> write_events_;
};

TEST_F(SocketStreamTest, OpenCompletesThenReportsRoom) {
  Open();
  EXPECT_EQ(kStreamOpenCompleted, read_events_.at(0));
  // The writable edge may come before the stream is open, when Update() ignores it; the Update()
  // at the end of Deliver() then queues the event from write_hint_.
  EXPECT_TRUE(RunUntil(loop_, [this] { return write_events_.size() == 2; }));
  EXPECT_EQ(
      (std::vector<StreamEvent>{kStreamOpenCompleted, kStreamCanAcceptBytes}),
      write_events_);
  EXPECT_TRUE(streams_.write->CanAcceptBytes());
  EXPECT_FALSE(streams_.read->HasBytesAvailable());
  EXPECT_FALSE(streams_.read->Open());
}

TEST_F(SocketStreamTest, BytesWaitingAreReadInOneEvent) {
  std::vector<long> reads;
  Open([this, &reads](StreamEvent event) {
    if (event != kStreamHasBytesAvailable)
      return;
    char buffer[256];
    // A full read keeps read_hint_ set and a short one clears it: of 600 bytes, two reads fill the
    // 256-byte buffer and the third moves 88, which ends the loop without an extra read that
    // returns 0.
    while (streams_.read->HasBytesAvailable())
      reads.push_back(streams_.read->Read(buffer, sizeof(buffer)));
  });
  PeerSends(600);
  EXPECT_TRUE(RunUntil(loop_, [&] { return !reads.empty(); }));
  EXPECT_EQ((std::vector<long>{256, 256, 88}), reads);
}

TEST_F(SocketStreamTest, UnreadBytesLeaveTheLoopAsleep) {
  Open();
  PeerSends(10);
  ASSERT_TRUE(RunUntil(loop_, [this] {
    return Count(read_events_, kStreamHasBytesAvailable) == 1;
  }));
  // More bytes arrive; nobody reads.
  PeerSends(10);
  // An edge for the second send may set read_hint_ again, but the first event cleared armed_, and
  // Update() queues nothing until a read sets it.
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(RunLoop::RunResult::kTimedOut,
              loop_->RunInMode(kDefaultMode, 0, true));
    // Nothing readable on the loop's own descriptor means that a thread waiting on it would stay
    // asleep.
    pollfd entry = {loop_->descriptor(), POLLIN, 0};
    EXPECT_EQ(0, poll(&entry, 1, 0));
  }
  EXPECT_EQ(1, Count(read_events_, kStreamHasBytesAvailable));

  // A read that leaves bytes behind gets them reported again.
  char buffer[4];
  // Moving all 4 bytes asked for leaves read_hint_ set, so the read itself queues the next event;
  // no new edge is needed for the 16 bytes left.
  EXPECT_EQ(4, streams_.read->Read(buffer, sizeof(buffer)));
  ASSERT_TRUE(RunUntil(loop_, [this] {
    return Count(read_events_, kStreamHasBytesAvailable) == 2;
  }));
}

TEST_F(SocketStreamTest, PeerCloseGivesEndAfterTheLastByte) {
  // With 0 bytes, the peek in OnEdge() finds nothing and the end follows directly. With 5, the end
  // must wait until the callback has read them.
  for (size_t waiting : {size_t{0}, size_t{5}}) {
    SCOPED_TRACE(waiting);
    Connect();
    size_t read = 0;
    // The callback holds a reference to this pass's `read`; the loop does not run again before
    // Connect() or TearDown() drops the streams.
    Open([&](StreamEvent event) {
      char buffer[256];
      if (event == kStreamHasBytesAvailable)
        read += streams_.read->Read(buffer, sizeof(buffer));
    });
    PeerSends(waiting);
    close(peer_);
    peer_ = -1;
    ASSERT_TRUE(RunUntil(loop_, [this] {
      return Count(read_events_, kStreamEndEncountered) == 1;
    }));
    EXPECT_EQ(waiting, read);
    EXPECT_EQ(StreamStatus::kAtEnd, streams_.read->status());
    // At the end Read() returns before it touches the buffer, so `read` merely serves as a valid
    // pointer.
    EXPECT_EQ(0, streams_.read->Read(&read, 1));
    EXPECT_EQ(0, Count(read_events_, kStreamErrorOccurred));
  }
}

TEST_F(SocketStreamTest, LargeWriteGoesThrough) {
  constexpr size_t kSize = 10 << 20;
  std::vector<unsigned char> data(kSize);
  // The first term repeats every 256 bytes; the second shifts each 4096-byte block by one, so that
  // a lost or swapped block shows. Byte 0 is 0 and byte 4096 is 1.
  for (size_t i = 0; i < kSize; ++i)
    data[i] = static_cast<unsigned char>(i * 7 + i / 4096);
  // The peer's end is read through streams on the same loop.
  StreamPair peer = CreateStreamPairWithSocket(peer_);
  // The new pair owns the descriptor now.
  peer_ = -1;
  std::vector<unsigned char> received;
  size_t written = 0;
  auto write_some = [&] {
    while (written < kSize && streams_.write->CanAcceptBytes()) {
      long n = streams_.write->Write(data.data() + written,
                                     std::min<size_t>(4096, kSize - written));
      // 0 is a normal result: if a full write happened to use up the room, write_hint_ is still
      // set and the next write finds none. That clears the hint, and the next writable edge brings
      // the callback back.
      ASSERT_GE(n, 0);
      written += n;
    }
  };
  peer.read->SetClient(kStreamHasBytesAvailable, [&](StreamEvent) {
    unsigned char buffer[65536];
    while (peer.read->HasBytesAvailable()) {
      long n = peer.read->Read(buffer, sizeof(buffer));
      received.insert(received.end(), buffer, buffer + n);
    }
  });
  // Both ends share one thread, so a write that waited for room would stop the reader that has to
  // make it.
  peer.read->Schedule(loop_, {kDefaultMode});
  peer.read->Open();
  Open(nullptr, [&](StreamEvent event) {
    if (event == kStreamCanAcceptBytes)
      write_some();
  });
  EXPECT_TRUE(RunUntil(
      loop_, [&] { return received.size() == kSize; }, 60));
  EXPECT_TRUE(received == data);
}

TEST_F(SocketStreamTest, PeerResetIsAnError) {
  Open();
  // Lingering for zero seconds makes close() reset the connection instead of ending it in order.
  linger hard = {1, 0};
  setsockopt(peer_, SOL_SOCKET, SO_LINGER, &hard, sizeof(hard));
  close(peer_);
  peer_ = -1;
  // One edge fails both streams, since SO_ERROR is cleared by reading it; the write stream is
  // therefore in kError as well, whether or not its event has been delivered.
  ASSERT_TRUE(RunUntil(loop_, [this] {
    return Count(read_events_, kStreamErrorOccurred) == 1;
  }));
  EXPECT_EQ(StreamStatus::kError, streams_.read->status());
  EXPECT_EQ(kStreamErrorDomainPOSIX, streams_.read->error().domain);
  EXPECT_EQ(ECONNRESET, streams_.read->error().code);
  EXPECT_EQ(StreamStatus::kError, streams_.write->status());
  char byte = 0;
  EXPECT_EQ(-1, streams_.write->Write(&byte, 1));
}

TEST_F(SocketStreamTest, WriteAfterShutdownFailsWithoutSignal) {
  Open();
  // Goes around the streams: their status stays kOpen, so the write below reaches send().
  shutdown(fd_, SHUT_WR);
  char byte = 0;
  // SIGPIPE would end the test here.
  EXPECT_EQ(-1, streams_.write->Write(&byte, 1));
  // The error is set within the failing call; only its event waits for the loop.
  EXPECT_EQ(EPIPE, streams_.write->error().code);
  ASSERT_TRUE(RunUntil(loop_, [this] {
    return Count(write_events_, kStreamErrorOccurred) == 1;
  }));
}

TEST_F(SocketStreamTest, ClosingBothStreamsClosesTheDescriptor) {
  Open();
  streams_.read->Close();
  EXPECT_EQ(StreamStatus::kClosed, streams_.read->status());
  // F_GETFD fails on a closed descriptor. The write stream still holds this one open.
  EXPECT_NE(-1, fcntl(fd_, F_GETFD));
  EXPECT_EQ(fd_, streams_.write->native_socket());
  streams_.write.reset();
  // Holds because nothing in between opens a descriptor that could take the same number.
  EXPECT_EQ(-1, fcntl(fd_, F_GETFD));
  EXPECT_EQ(-1, streams_.read->native_socket());
  // Nothing is delivered to closed streams.
  size_t events = read_events_.size();
  loop_->RunInMode(kDefaultMode, 0, false);
  EXPECT_EQ(events, read_events_.size());
}

TEST_F(SocketStreamTest, CallbackMayDestroyItsStream) {
  // Destroys both streams while Deliver() is running on one of them. Deliver() keeps its own
  // references to the callback and the alive flag, and returns on seeing the flag false, before it
  // touches a member.
  Open([this](StreamEvent event) {
    if (event == kStreamHasBytesAvailable)
      streams_ = {};
  });
  PeerSends(1);
  EXPECT_TRUE(RunUntil(loop_, [this] { return !streams_.read; }));
  loop_->RunInMode(kDefaultMode, 0, false);
}

}  // namespace
}  // namespace cf
