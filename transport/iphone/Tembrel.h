// The phone's asynchronous TCP socket: the host socket's run-loop engine
// with the phone's delegate (every method optional, with the defaults
// below), double-second time-outs, the phone's error records, misuse raised
// as TembrelException, the default run-loop mode alone at first, and reads
// up to a terminator or of a fixed length.
//
// Reference-counted: made by Create() and held in std::shared_ptr. A
// delegate may drop its last reference inside any callback. Everything runs
// on the run loop the socket was made on (the phone's main run loop).
#ifndef TRANSPORT_IPHONE_TEMBREL_H_
#define TRANSPORT_IPHONE_TEMBREL_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/cf/mode.h"
#include "platform/cf/socket.h"
#include "platform/cf/socket_stream.h"
#include "transport/tcp_tembrel_mac.h"

namespace phone {

// The domain of the socket's own errors.
inline constexpr char kTembrelErrorDomain[] = "TembrelErrorDomain";
inline constexpr char kPOSIXErrorDomain[] = "NSPOSIXErrorDomain";

struct TembrelError {
  std::string domain;
  int code = 0;
  std::string description;  // empty when the domain has no texts
};

// The conversion of a stream error {domain, code}; none for {0, 0}.
std::optional<TembrelError> errorFromCFStreamError(cf::StreamError error);

// "Error Domain=... Code=... \"text\"" for log lines; "(null)" for none.
std::string DescribeError(const TembrelError* error);

// Misuse of a socket: listening or connecting without a delegate, or while
// listening or connected.
class TembrelException : public std::logic_error {
 public:
  explicit TembrelException(const std::string& reason)
      : std::logic_error(reason) {}
  const char* name() const { return "TembrelException"; }
};

class Tembrel : private transport::TembrelMac,
                public std::enable_shared_from_this<Tembrel> {
 public:
  using Data = std::vector<signed char>;

  // Called on the socket's run loop. A method left alone answers as its
  // body says.
  class Delegate {
   public:
    virtual ~Delegate();
    // `new_socket` accepted a connection; without a reference taken here it
    // is closed once the accept has been handled.
    virtual void onSocketDidAcceptNewSocket(
        Tembrel* sock,
        const std::shared_ptr<Tembrel>& new_socket);
    // The run loop `new_socket` is to run on; null (the default) keeps it on
    // the current one. Another loop must be running on its own thread,
    // where the new socket is then set up and used from, and released.
    virtual cf::RunLoop* onSocketWantsRunLoopForNewSocket(Tembrel* sock,
                                                          Tembrel* new_socket);
    // False refuses the connection.
    virtual bool onSocketWillConnect(Tembrel* sock);
    virtual void onSocketDidConnectToHostPort(Tembrel* sock,
                                              const std::string& host,
                                              uint16_t port);
    // `data` is the read's own buffer, trimmed to the bytes read; the
    // receiver may take it.
    virtual void onSocketDidReadDataWithTag(Tembrel* sock,
                                            Data& data,
                                            long tag);
    virtual void onSocketDidReadPartialDataOfLength(Tembrel* sock,
                                                    size_t length,
                                                    long tag);
    virtual void onSocketDidWriteDataWithTag(Tembrel* sock, long tag);
    virtual void onSocketDidWritePartialDataOfLength(Tembrel* sock,
                                                     size_t length,
                                                     long tag);
    // Seconds to extend (> 0), 0 (the default) to abandon the operation
    // silently, < 0 to close with the time-out error. `elapsed` is what was
    // granted so far.
    virtual double onSocketShouldTimeoutReadWithTag(Tembrel* sock,
                                                    long tag,
                                                    double elapsed,
                                                    size_t bytes_done);
    virtual double onSocketShouldTimeoutWriteWithTag(Tembrel* sock,
                                                     long tag,
                                                     double elapsed,
                                                     size_t bytes_done);
    // Closing because of `error`, null after the peer's orderly close; the
    // socket is still intact.
    virtual void onSocketWillDisconnectWithError(Tembrel* sock,
                                                 const TembrelError* error);
    virtual void onSocketDidDisconnect(Tembrel* sock);
    // The secure connection startTLS asked for is established.
    virtual void onSocketDidSecure(Tembrel* sock);
  };

  static std::shared_ptr<Tembrel> Create(Delegate* delegate = nullptr,
                                         long user_data = 0);
  ~Tembrel() override;

  // Terminators.
  static Data ZeroData();
  static Data LFData();
  static Data CRData();
  static Data CRLFData();

  Delegate* delegate() const { return theDelegate; }
  void setDelegate(Delegate* delegate) { theDelegate = delegate; }
  long userData() const { return GetUserData(); }
  void setUserData(long user_data) { SetUserData(user_data); }
  using TembrelMac::canSafelySetDelegate;

  // Listening on every interface, or on "localhost"/"loopback" (127.0.0.1
  // and ::1), or on the addresses a name resolves to. Errors are stored
  // through `error` when it is not null.
  bool acceptOnPort(uint16_t port, std::optional<TembrelError>* error);
  bool acceptOnInterface(const std::string& interface,
                         uint16_t port,
                         std::optional<TembrelError>* error);
  // Time-outs in seconds; negative for none.
  bool connectToAddress(const cf::SocketAddress& address,
                        std::optional<TembrelError>* error);
  bool connectToAddress(const cf::SocketAddress& address,
                        double timeout,
                        std::optional<TembrelError>* error);
  // A host name or address text; name resolution and connection failures
  // come as errors of the streams.
  bool connectToHost(const std::string& host,
                     uint16_t port,
                     std::optional<TembrelError>* error);
  bool connectToHost(const std::string& host,
                     uint16_t port,
                     double timeout,
                     std::optional<TembrelError>* error);

  // Reads and writes are queued and served one at a time; ignored after a
  // disconnect-after request.
  void readDataWithTimeout(double timeout, long tag);
  // Ignored for a length of 0.
  void readDataToLength(size_t length, double timeout, long tag);
  void readDataToData(const Data& term, double timeout, long tag);
  // Fails with "Read operation reached set maximum length" once
  // `max_length` bytes (when not negative) came without the terminator.
  // Ignored for an empty terminator or a max_length below its length.
  void readDataToData(const Data& term,
                      double timeout,
                      int max_length,
                      long tag);
  // The socket keeps `data` itself; empty data is ignored.
  void writeData(Data data, double timeout, long tag);

  // Starts a secure connection once the reads and writes queued before
  // are done; those queued after wait for it. Default settings verify the
  // server's certificate chain and name.
  void startTLS(const cf::SSLSettings& settings = cf::SSLSettings());

  void disconnect();
  using TembrelMac::disconnectAfterReading;
  void disconnectAfterWriting() { DisconnectAfterWriting(); }
  using TembrelMac::disconnectAfterReadingAndWriting;
  using TembrelMac::enablePreBuffering;
  using TembrelMac::progressOfReadReturningTag;
  using TembrelMac::progressOfWriteReturningTag;
  // Inside onSocketWillDisconnectWithError: the bytes that arrived but were
  // not handed out.
  Data unreadData() { return TembrelMac::unreadData(); }

  using TembrelMac::runLoopModes;
  using TembrelMac::setRunLoopModes;
  // Moves the socket to `loop`, which must be running on its own thread;
  // from the return on, the socket is used from that thread only. False for
  // no loop; true when it is the socket's loop already.
  bool moveToRunLoop(cf::RunLoop* loop);

  cf::Socket* getCFSocket() const { return socket(); }
  cf::ReadStream* getCFReadStream() const { return theReadStream.get(); }
  cf::WriteStream* getCFWriteStream() const { return theWriteStream.get(); }

  // Of the IPv4 socket if there is one, else of the IPv6 one; empty text and
  // port 0 without.
  std::string connectedHost() const { return RemoteHost(); }
  uint16_t connectedPort() const { return RemotePort(); }
  std::string localHost() const { return LocalHost(); }
  uint16_t localPort() const { return LocalPort(); }
  std::optional<cf::SocketAddress> connectedAddress() const {
    return RemoteAddress();
  }
  std::optional<cf::SocketAddress> localAddress() const {
    return LocalAddress();
  }
  using TembrelMac::isConnected;
  using TembrelMac::isIPv4;
  using TembrelMac::isIPv6;

  // One line of the socket's state, "<Tembrel 0x... local ... remote ...>".
  std::string description() const;

 private:
  Tembrel(Delegate* delegate, long user_data);

  // The error records of the phone's platform.
  transport::Error* getErrnoError() override;
  transport::Error* getConnectErrorWithCode(unsigned int code) override;
  transport::Error* getAbortError() override;
  transport::Error* getSocketError() override;
  transport::Error* getConnectTimeoutError() override;
  transport::Error* getReadMaxedOutError() override;
  transport::Error* getReadTimeoutError() override;
  transport::Error* getWriteTimeoutError() override;

  // The engine's hooks, answered by the phone's delegate.
  bool hasDelegate() const override { return theDelegate != nullptr; }
  void notifyWillDisconnect(transport::Error* error) override;
  void notifyDidDisconnect() override;
  bool notifyWillConnect() override;
  void notifyDidConnect(const std::string& host, unsigned short port) override;
  void notifyDidRead(Data& data, long tag) override;
  void notifyDidReadPartial(size_t length, long tag) override;
  void notifyDidWrite(long tag) override;
  void notifyDidWritePartial(size_t length, long tag) override;
  void notifyDidSecure() override;
  double askShouldTimeoutRead(long tag, double elapsed, uint64_t done) override;
  double askShouldTimeoutWrite(long tag,
                               double elapsed,
                               uint64_t done) override;
  void checkUsage(bool holds,
                  const char* condition,
                  const std::string& message) override;
  void doAcceptWithSocket(int fd) override;

  void queueRead(Data buffer,
                 double timeout,
                 long tag,
                 bool read_all_available,
                 Data term,
                 int max_length);
  std::optional<TembrelError> convert(const transport::Error* error) const;

  Delegate* theDelegate = nullptr;  // not owned
};

}  // namespace phone

#endif  // TRANSPORT_IPHONE_TEMBREL_H_
