// The byte stream beneath the message layer: a listener that hands out
// accepted connections, or one connection that sends and receives bytes. The
// socket bearer is the implementation; the message bearer and the transport
// are its delegates. Everything runs on the host's main run loop.
#ifndef TRANSPORT_DATA_BEARER_H_
#define TRANSPORT_DATA_BEARER_H_

#include <cstddef>
#include <string>
#include <vector>

namespace transport {

struct Error;

class DataBearer {
 public:
  // Every notification is synchronous on the main run loop. The receiver of
  // onDataBearerDidDisconnect may delete the bearer inside the call; in no
  // other notification may it do so.
  class Delegate {
   public:
    virtual ~Delegate() = default;
    virtual void onDataBearerDidStartListen(DataBearer* /*bearer*/) {}
    virtual void onDataBearerDidStopListen(DataBearer* /*bearer*/) {}
    // The receiver owns |accepted|.
    virtual void onDataBearerDidAcceptNewDataBearer(DataBearer* /*listener*/,
                                                    DataBearer* /*accepted*/) {}
    virtual void onDataBearerDidConnect(DataBearer* /*bearer*/) {}
    // |error| is null for an orderly close by the peer; it stays with the
    // caller and lives for the call only.
    virtual void onDataBearerWillDisconnectWithError(DataBearer* /*bearer*/,
                                                     Error* /*error*/) {}
    virtual void onDataBearerDidDisconnect(DataBearer* /*bearer*/) {}
    // |data| is valid during the call; the receiver may take its contents.
    virtual void onDataBearerDidReceiveData(
        DataBearer* /*bearer*/,
        std::vector<signed char>& /*data*/) {}
  };

  virtual ~DataBearer() = default;

  virtual void SetDelegate(Delegate* delegate) = 0;
  virtual bool StartListen() = 0;
  virtual void StopListen() = 0;
  // Closes at once.
  virtual bool Disconnect() = 0;
  // Closes once every queued write is out.
  virtual bool DisconnectAfterWriting() = 0;
  // |timeout| in seconds, -1 for none.
  virtual bool SendData(const std::vector<signed char>& data, int timeout) = 0;
  // For data that is worthless late: once more than |max_waiting| such
  // sends wait to go out, the oldest of them are dropped. Here, an ordinary
  // send without a time-out.
  virtual bool SendRealTimeData(const std::vector<signed char>& data,
                                size_t max_waiting) {
    (void)max_waiting;
    return SendData(data, -1);
  }
  // Keeps one read pending.
  virtual void ReceiveData() = 0;
  virtual std::string GetLocalHost() const = 0;
  virtual unsigned short GetLocalPort() const = 0;
  virtual std::string GetRemoteHost() const = 0;
  virtual unsigned short GetRemotePort() const = 0;
};

}  // namespace transport

#endif  // TRANSPORT_DATA_BEARER_H_
