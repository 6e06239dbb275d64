// The host's asynchronous TCP socket interface. A socket never blocks: each
// operation completes at once or is queued, and its outcome arrives later as
// a Delegate callback on the thread whose run loop the socket is attached
// to (the host's main thread). TembrelMac is the implementation; the socket
// data bearer is the user.
#ifndef TRANSPORT_TCP_TEMBREL_BASE_H_
#define TRANSPORT_TCP_TEMBREL_BASE_H_

#include <cstddef>
#include <string>
#include <vector>

namespace transport {

// Domain 1: the socket's own errors; 0: an operating-system error number;
// any other value: a stream error domain, with an empty description. A
// record returned by a factory or an out-parameter belongs to the caller;
// one passed to onSocketWillDisconnectWithError lives for that call only.
struct Error {
  int domain;
  int code;
  std::string description;
};

class TembrelBase {
 public:
  // Callbacks run on the socket's run loop. Only onSocketDidDisconnect may
  // delete the socket; to end a connection from another callback, call
  // DisconnectAfterWriting().
  class Delegate {
   public:
    virtual ~Delegate();
    // |error| belongs to the socket and lives for the call only; null for
    // the peer's orderly close. The socket is still intact.
    virtual void onSocketWillDisconnectWithError(TembrelBase* sock,
                                                 Error* error);
    virtual void onSocketDidDisconnect(TembrelBase* sock);
    // The receiver takes ownership of |new_socket|.
    virtual void onSocketDidAcceptNewSocket(TembrelBase* sock,
                                            TembrelBase* new_socket);
    // False (the default) refuses the connection.
    virtual bool onSocketWillConnect(TembrelBase* sock);
    virtual void onSocketDidConnectToHostPort(TembrelBase* sock,
                                              const std::string& host,
                                              unsigned short port);
    // |data| is valid during the call only; the receiver may take it.
    virtual void onSocketDidReadDataWithTag(TembrelBase* sock,
                                            std::vector<signed char>& data,
                                            int tag);
    virtual void onSocketDidWriteDataWithTag(TembrelBase* sock, int tag);
    // Seconds to extend (> 0), 0 to abandon the operation, < 0 (the
    // default) to close with the time-out error.
    virtual int onSocketShouldTimeoutRead(TembrelBase* sock,
                                          int tag,
                                          int elapsed,
                                          int bytes_done);
    virtual int onSocketShouldTimeoutWrite(TembrelBase* sock,
                                           int tag,
                                           int elapsed,
                                           int bytes_done);
  };

  TembrelBase();
  explicit TembrelBase(Delegate* delegate);
  TembrelBase(Delegate* delegate, long user_data);
  TembrelBase(const TembrelBase&) = delete;
  TembrelBase& operator=(const TembrelBase&) = delete;
  virtual ~TembrelBase();

  void Init(Delegate* delegate, long user_data);

  virtual Delegate* GetDelegate() const;
  virtual void SetDelegate(Delegate* delegate);
  virtual long GetUserData() const;
  virtual void SetUserData(long user_data);

  // Listens on every interface over IPv4 and IPv6; port 0 lets the system
  // choose. A delegate must be set first.
  virtual bool AcceptOnPort(unsigned short port, Error** error) = 0;
  // Timeouts are whole seconds from when the operation becomes current;
  // negative means none.
  virtual void ReadDataWithTimeout(int timeout, long tag) = 0;
  // Empty data is ignored: nothing is queued and no callback follows.
  virtual void WriteDataWithTimeout(const std::vector<signed char>& data,
                                    int timeout,
                                    long tag) = 0;
  // For data that is worthless late (real-time sound): queued without a
  // time-out, but once more than |max_waiting| such writes wait behind the
  // current one, the oldest of them are dropped unsent and unreported.
  // Other writes are never dropped. Here, an ordinary write.
  virtual void WriteRealTimeData(const std::vector<signed char>& data,
                                 size_t max_waiting,
                                 long tag);
  virtual void Disconnect() = 0;
  virtual void DisconnectAfterWriting() = 0;
  virtual std::string RemoteHost() const = 0;
  virtual unsigned short RemotePort() const = 0;
  virtual std::string LocalHost() const = 0;
  virtual unsigned short LocalPort() const = 0;

  // Each returns a new record the caller owns.
  virtual Error* getErrnoError();
  virtual Error* getConnectErrorWithCode(unsigned int code);
  virtual Error* getAbortError();
  virtual Error* getSocketError();
  virtual Error* getConnectTimeoutError();
  virtual Error* getReadMaxedOutError();
  virtual Error* getReadTimeoutError();
  virtual Error* getWriteTimeoutError();

 protected:
  Delegate* delegate_ = nullptr;

 private:
  long user_data_ = 0;
};

}  // namespace transport

#endif  // TRANSPORT_TCP_TEMBREL_BASE_H_
