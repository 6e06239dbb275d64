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
  // full; a read with a terminator completes with the bytes up to and
  // including it, failing once maxLength (if not negative) bytes came
  // without it.
  struct ReadPacket {
    ReadPacket(std::vector<signed char> buffer,
               double timeout,
               long tag,
               bool read_all_available_data,
               std::vector<signed char> term,
               int max_length);
    std::vector<signed char> buffer;
    uint64_t bytesDone = 0;
    double timeout;  // seconds granted so far; negative: none
    int maxLength;
    long tag;
    std::vector<signed char> term;
    bool readAllAvailableData;
    // Set on the packet that starts a secure connection in place of a read.
    std::shared_ptr<const cf::SSLSettings> tlsSettings;
  };

  struct WritePacket {
    WritePacket(std::vector<signed char> buffer, double timeout, long tag);
    std::vector<signed char> buffer;
    uint64_t bytesDone = 0;
    long tag;
    double timeout;
    // Set on the packet that starts a secure connection in place of a write.
    std::shared_ptr<const cf::SSLSettings> tlsSettings;
    // May be dropped while it waits.
    bool realTime = false;
  };

  // Flag bits.
  enum : uint32_t {
    kEnablePreBuffering = 0x1,
    kDidStart = 0x2,
    kReadStreamOpened = 0x4,
    kWriteStreamOpened = 0x8,
    kStartingReadTLS = 0x10,
    kStartingWriteTLS = 0x20,
    kForbidReadsWrites = 0x40,
    kDisconnectAfterReads = 0x80,
    kDisconnectAfterWrites = 0x100,
    kClosingWithError = 0x200,
    kDequeueReadScheduled = 0x400,
    kDequeueWriteScheduled = 0x800,
    kSocketCanAcceptBytes = 0x1000,
    kSocketHasBytesAvailable = 0x2000,
    kDisconnectScheduled = 0x4000,
    // Accepting failed for lack of descriptors or memory, and has not
    // succeeded since.
    kAcceptFailing = 0x8000,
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
  void WriteRealTimeData(const std::vector<signed char>& data,
                         size_t max_waiting,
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

 protected:
  // What the engine tells its owner, one hook per delegate call, so that a
  // socket class with a delegate of another kind reuses the engine. Each
  // default forwards to the TembrelBase delegate. After a hook returns, the
  // engine checks whether the socket still lives before it goes on.
  virtual bool hasDelegate() const;
  // `error` (null for the peer's orderly close) lives for the call only.
  virtual void notifyWillDisconnect(Error* error);
  virtual void notifyDidDisconnect();
  virtual bool notifyWillConnect();
  virtual void notifyDidConnect(const std::string& host, unsigned short port);
  virtual void notifyDidRead(std::vector<signed char>& data, long tag);
  // A read that is not all-available took `length` bytes in one call
  // without completing; the host is not told.
  virtual void notifyDidReadPartial(size_t length, long tag);
  virtual void notifyDidWrite(long tag);
  // The stream stopped taking bytes before the write completed; `length`
  // went out in this call. The host is not told.
  virtual void notifyDidWritePartial(size_t length, long tag);
  // The secure connection is established; the host never starts one.
  virtual void notifyDidSecure();
  // Seconds to extend (> 0), 0 to abandon, < 0 to close.
  virtual double askShouldTimeoutRead(long tag, double elapsed, uint64_t done);
  virtual double askShouldTimeoutWrite(long tag, double elapsed, uint64_t done);
  // A violated precondition of listening or connecting: logged here, and
  // the operation goes on.
  virtual void checkUsage(bool holds,
                          const char* condition,
                          const std::string& message);
  // The preconditions of listening (`verb` "accept") and connecting
  // ("connect"): a delegate, and no socket yet.
  void checkCanStart(const char* verb);
  // Makes the socket of a connection the listener accepted.
  virtual void doAcceptWithSocket(int fd);
  // The listeners ran out of descriptors or memory (`error`): they pause
  // for a while rather than spin, logging once until an accept succeeds.
  void backOffAccepting(int error);
  void resumeAccepting();

  // Listens on the given addresses (either may be null). A failure to make
  // the IPv6 socket is one unless `ipv6_optional`.
  bool listenOnAddresses(const cf::SocketAddress* address4,
                         const cf::SocketAddress* address6,
                         bool ipv6_optional,
                         Error** error);
  // Sets up the streams of an accepted connection on `fd` on the current
  // run loop, asks the delegate, opens them; closes the socket on a
  // failure.
  void startAcceptedSocket(int fd);

  // The numeric text and the port of an address; empty and 0 for none.
  static std::string addressHost(
      const std::optional<cf::SocketAddress>& address);
  static unsigned short addressPort(
      const std::optional<cf::SocketAddress>& address);

  // The any-address, or the loopback address, of `family` on `port`.
  static cf::SocketAddress wildcardAddress(int family,
                                           unsigned short port,
                                           bool loopback);

  void Init();
  cf::Socket* socket() const;
  // "Tembrel 0x..." for log lines.
  std::string Name() const;

  // Connection set-up and events.
  void attachSocketsToRunLoop();
  bool attachStreamsToRunLoop(Error** error);
  void unscheduleStreams();
  // Takes the scheduled work, the streams and the sockets off the run loop's
  // modes, for a change of modes or of run loop; whether both streams exist.
  bool leaveRunLoop();
  bool createStreamsFromSocket(int fd, Error** error);
  bool openStreams(Error** error);
  void doSocketOpen(cf::Socket* sock, int code);
  // Closes with the connect time-out error after `timeout` seconds, unless
  // negative.
  void startConnectTimer(double timeout);
  void doConnectTimeout();
  void doStreamOpen();
  void doReadStreamEvent(cf::StreamEvent event);
  void doWriteStreamEvent(cf::StreamEvent event);
  Error* streamError() const;

  // Reading and writing.
  // Bytes a terminator read may take without reading past the terminator.
  size_t readLengthForTerm() const;
  // After a pre-buffered pass that read `just_read` bytes: the bytes after
  // the terminator, or -1 when it is not there.
  long searchForTermAfterPreBuffering(size_t just_read) const;
  void scheduleDequeueRead();
  void scheduleDequeueWrite();
  void maybeDequeueRead();
  void maybeDequeueWrite();
  // Both of the above, stopping once the socket is gone.
  void dequeueBoth();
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
  // Once both queues reached the secure-connection start, hands its
  // settings to the streams.
  void maybeStartTLS();
  void onTLSHandshakeSuccessful();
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
  std::unique_ptr<cf::RunLoopTimer> theAcceptTimer;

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
