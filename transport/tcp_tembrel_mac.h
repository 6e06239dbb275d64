// The run-loop implementation of TembrelBase. It never blocks and owns no
// thread: listening and connecting sockets report through the run loop,
// each connection is a pair of socket streams, time-outs are run-loop
// timers, and work that must happen later (the next read or write, a
// scheduled disconnect) is a run-loop source the socket signals itself.
// Reads and writes wait in two queues and are served one at a time.
//
// Everything runs on the thread of the run loop the socket was made on.
// Callbacks may arrive from inside any run-loop pass; the delegate may
// delete the socket inside onSocketDidDisconnect, which is always the last
// thing the socket does in its call chain.
#ifndef TRANSPORT_TCP_TEMBREL_MAC_H_
#define TRANSPORT_TCP_TEMBREL_MAC_H_

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/cf/mode.h"
#include "platform/cf/socket.h"
#include "platform/cf/socket_stream.h"
#include "transport/tcp_tembrel_base.h"

namespace cf {
class RunLoop;
class RunLoopSource;
class RunLoopTimer;
}  // namespace cf

namespace transport {

class TembrelMac : public TembrelBase {
 public:
  // One queued read. The host's reads take whatever has arrived; a read
  // with a fixed length and no terminator completes when its buffer is
  // full.
  struct ReadPacket {
    ReadPacket(std::vector<signed char> buffer,
               double timeout,
               int tag,
               bool read_all_available_data,
               std::vector<signed char> term,
               int max_length);
    std::vector<signed char> buffer;
    int bytesDone = 0;
    double timeout;  // seconds granted so far; negative: none
    int maxLength;
    int tag;
    std::vector<signed char> term;
    bool readAllAvailableData;
  };

  struct WritePacket {
    WritePacket(std::vector<signed char> buffer, double timeout, long tag);
    std::vector<signed char> buffer;
    int bytesDone = 0;
    long tag;
    double timeout;
  };

  // Flag bits.
  enum : uint32_t {
    kEnablePreBuffering = 0x1,
    kDidStart = 0x2,
    kReadStreamOpened = 0x4,
    kWriteStreamOpened = 0x8,
    kForbidReadsWrites = 0x40,
    kDisconnectAfterReads = 0x80,
    kDisconnectAfterWrites = 0x100,
    kClosingWithError = 0x200,
    kDequeueReadScheduled = 0x400,
    kDequeueWriteScheduled = 0x800,
    kSocketCanAcceptBytes = 0x1000,
    kSocketHasBytesAvailable = 0x2000,
    kDisconnectScheduled = 0x4000,
  };

  TembrelMac();
  explicit TembrelMac(Delegate* delegate);
  TembrelMac(Delegate* delegate, long user_data);
  ~TembrelMac() override;

  // TembrelBase.
  bool AcceptOnPort(unsigned short port, Error** error) override;
  void ReadDataWithTimeout(int timeout, long tag) override;
  void WriteDataWithTimeout(const std::vector<signed char>& data,
                            int timeout,
                            long tag) override;
  void Disconnect() override;
  void DisconnectAfterWriting() override;
  std::string RemoteHost() const override;
  unsigned short RemotePort() const override;
  std::string LocalHost() const override;
  unsigned short LocalPort() const override;

  // Only the empty interface name (every interface) is supported.
  bool acceptOnInterface(const std::string& interface,
                         unsigned short port,
                         Error** error);
  // Connects without waiting; |timeout| in seconds, negative for none.
  bool connectToAddress(const cf::SocketAddress& address,
                        double timeout,
                        Error** error);
  bool connectToAddress(const cf::SocketAddress& address, Error** error);

  void disconnectAfterReading();
  void disconnectAfterReadingAndWriting();
  bool canSafelySetDelegate() const;
  // NaN without a current read or write.
  float progressOfReadReturningTag(long* tag, long* done, long* total) const;
  float progressOfWriteReturningTag(long* tag, long* done, long* total) const;
  // The bytes that arrived but were not handed out; only meaningful inside
  // onSocketWillDisconnectWithError.
  std::vector<signed char> unreadData();

  // False, changing nothing, for an empty list.
  bool setRunLoopModes(const cf::ModeList& modes);
  const cf::ModeList& runLoopModes() const { return theRunLoopModes; }
  void enablePreBuffering() { theFlags |= kEnablePreBuffering; }

  bool isIPv4() const { return theSocket4 != nullptr; }
  bool isIPv6() const { return theSocket6 != nullptr; }
  bool isSocketConnected() const;
  bool areStreamsConnected() const;
  bool isConnected() const;
  std::optional<cf::SocketAddress> LocalAddress() const;
  std::optional<cf::SocketAddress> RemoteAddress() const;

 private:
  void Init();
  cf::Socket* socket() const;
  // "Tembrel 0x..." for log lines.
  std::string Name() const;

  // Connection set-up and events.
  void attachSocketsToRunLoop();
  bool attachStreamsToRunLoop(Error** error);
  void unscheduleStreams();
  bool createStreamsFromSocket(int fd, Error** error);
  bool openStreams(Error** error);
  void doAcceptWithSocket(int fd);
  void doSocketOpen(cf::Socket* sock, int code);
  void doConnectTimeout();
  void doStreamOpen();
  void doReadStreamEvent(cf::StreamEvent event);
  void doWriteStreamEvent(cf::StreamEvent event);
  Error* streamError() const;

  // Reading and writing.
  void scheduleDequeueRead();
  void scheduleDequeueWrite();
  void maybeDequeueRead();
  void maybeDequeueWrite();
  void doBytesAvailable();
  long readIntoBuffer(signed char* buffer, size_t length);
  void completeCurrentRead();
  void endCurrentRead();
  void doSendBytes();
  void completeCurrentWrite();
  void endCurrentWrite();
  void startReadTimeout(double seconds);
  void startWriteTimeout(double seconds);
  void endReadTimeout();
  void endWriteTimeout();
  void doReadTimeout();
  void doWriteTimeout();
  void maybeScheduleDisconnect();
  void emptyQueues();
  void recoverUnreadData();

  // Closing. The socket must not be touched after either returns: the
  // delegate may have deleted it.
  void closeWithError(Error* error);
  void close();

  // True while the socket lives, checked after each delegate call that may
  // delete it.
  std::weak_ptr<bool> Alive() const { return alive_; }

  uint32_t theFlags = 0;
  std::unique_ptr<cf::Socket> theSocket4;
  std::unique_ptr<cf::Socket> theSocket6;
  std::unique_ptr<cf::ReadStream> theReadStream;
  std::unique_ptr<cf::WriteStream> theWriteStream;
  cf::RunLoop* theRunLoop = nullptr;
  cf::ModeList theRunLoopModes;
  std::unique_ptr<cf::RunLoopTimer> theConnectTimer;

  std::deque<std::unique_ptr<ReadPacket>> theReadQueue;
  std::unique_ptr<ReadPacket> theCurrentRead;
  std::unique_ptr<cf::RunLoopTimer> theReadTimer;
  std::vector<signed char> partialReadBuffer;
  std::unique_ptr<cf::RunLoopSource> theReadDequeueSource;

  std::deque<std::unique_ptr<WritePacket>> theWriteQueue;
  std::unique_ptr<WritePacket> theCurrentWrite;
  std::unique_ptr<cf::RunLoopTimer> theWriteTimer;
  std::unique_ptr<cf::RunLoopSource> theWriteDequeueSource;

  std::unique_ptr<cf::RunLoopSource> theDisconnectSource;

  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace transport

#endif  // TRANSPORT_TCP_TEMBREL_MAC_H_
