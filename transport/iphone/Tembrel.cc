/*
 * Gives the phone's code its socket interface on top of the engine in transport::TembrelMac:
 * listening, connecting, queuing reads and writes, changing run loops and translating errors. A
 * read or write request does no transfer itself; it becomes a packet in theReadQueue or
 * theWriteQueue, and a dequeue is scheduled for it. Events come back through the notify and ask
 * hooks, which pass them to theDelegate. Inside, errors are heap-allocated transport::Error
 * records told apart by their domain number; at this boundary they become TembrelError values and
 * the records that were handed over are deleted.
 */
#include "transport/iphone/Tembrel.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>

#include <cerrno>
#include <cstring>
#include <limits>

#include "base/stringprintf.h"
#include "platform/cf/run_loop.h"
#include "platform/cf/run_loop_source.h"
#include "platform/cf/run_loop_timer.h"
#include "platform/localized/localized.h"

namespace phone {

namespace {

// Marks the socket's own records inside the engine: stream error domains
// are small positive numbers and operating-system error numbers are 0.
constexpr int kOwnErrors = std::numeric_limits<int>::min();

// The text is the application's "Tembrel" string table entry for `key`, else
// the socket's own default.
transport::Error* OwnError(int code, const char* key, const char* text) {
  // The record belongs to whoever receives it, as in connectToHost(), which converts and then
  // deletes it.
  return new transport::Error{kOwnErrors, code,
                              localized::TextIn("Tembrel", key, text)};
}

const char* StatusName(const cf::Stream* stream) {
  static const char* const kNames[] = {"not open", "opening",  "open",
                                       "reading",  "writing",  "at end",
                                       "closed",   "has error"};
  // The status number is the index, so the names have to keep the order of the stream's status
  // values. A missing stream is shown like one not yet opened.
  return kNames[stream ? static_cast<int>(stream->status()) : 0];
}

// "done%" of a packet's buffer: 100 for an empty one.
int Percent(size_t done, size_t length) {
  // The division rounds down, so 999 of 1000 bytes show as 99 and a packet still under way does
  // not look finished.
  return length == 0 ? 100 : static_cast<int>(done * 100 / length);
}

}  // namespace

// Gives a stream error's numeric domain its name. Domain 0 with code 0 means that there is no
// error, and gives an empty result.
std::optional<TembrelError> errorFromCFStreamError(cf::StreamError error) {
  struct Domain {
    int number;
    const char* name;
  };
  static const Domain kDomains[] = {
      {cf::kStreamErrorDomainPOSIX, kPOSIXErrorDomain},
      {cf::kStreamErrorDomainMacOSStatus, "NSOSStatusErrorDomain"},
      {cf::kStreamErrorDomainMach, "NSMachErrorDomain"},
      {cf::kStreamErrorDomainNetDB, "kCFStreamErrorDomainNetDB"},
      {cf::kStreamErrorDomainNetServices, "kCFStreamErrorDomainNetServices"},
      {cf::kStreamErrorDomainSOCKS, "kCFStreamErrorDomainSOCKS"},
      {cf::kStreamErrorDomainSystemConfiguration,
       "kCFStreamErrorDomainSystemConfiguration"},
      {cf::kStreamErrorDomainSSL, "kCFStreamErrorDomainSSL"},
  };
  if (error.domain == 0 && error.code == 0)
    return std::nullopt;
  // This name stands if no row of the table matches, so the code is still passed on for a domain
  // the table does not know.
  TembrelError result{"CFStreamError (unlisted domain)", error.code, ""};
  for (const Domain& domain : kDomains) {
    if (domain.number == error.domain)
      result.domain = domain.name;
  }
  // The resolver's codes have a text function of their own; for the other domains the description
  // stays empty.
  if (error.domain == cf::kStreamErrorDomainNetDB) {
    if (const char* text = gai_strerror(error.code))
      result.description = text;
  }
  return result;
}

std::string DescribeError(const TembrelError* error) {
  if (!error)
    return "(null)";
  return base::StringPrintf("Error Domain=%s Code=%d \"%s\"",
                            error->domain.c_str(), error->code,
                            error->description.c_str());
}

Tembrel::Delegate::~Delegate() = default;

void Tembrel::Delegate::onSocketDidAcceptNewSocket(
    Tembrel*,
    const std::shared_ptr<Tembrel>&) {}

cf::RunLoop* Tembrel::Delegate::onSocketWantsRunLoopForNewSocket(Tembrel*,
                                                                 Tembrel*) {
  // Null leaves an accepted socket on the loop that accepted it.
  return nullptr;
}

bool Tembrel::Delegate::onSocketWillConnect(Tembrel*) {
  // False would cancel the attempt: connectToHost() then fails with the error of getAbortError().
  return true;
}

void Tembrel::Delegate::onSocketDidConnectToHostPort(Tembrel*,
                                                     const std::string&,
                                                     uint16_t) {}

void Tembrel::Delegate::onSocketDidReadDataWithTag(Tembrel*, Data&, long) {}

void Tembrel::Delegate::onSocketDidReadPartialDataOfLength(Tembrel*,
                                                           size_t,
                                                           long) {}

void Tembrel::Delegate::onSocketDidWriteDataWithTag(Tembrel*, long) {}

void Tembrel::Delegate::onSocketDidWritePartialDataOfLength(Tembrel*,
                                                            size_t,
                                                            long) {}

double Tembrel::Delegate::onSocketShouldTimeoutReadWithTag(Tembrel*,
                                                           long,
                                                           double,
                                                           size_t) {
  return 0;
}

double Tembrel::Delegate::onSocketShouldTimeoutWriteWithTag(Tembrel*,
                                                            long,
                                                            double,
                                                            size_t) {
  return 0;
}

void Tembrel::Delegate::onSocketWillDisconnectWithError(Tembrel*,
                                                        const TembrelError*) {}

void Tembrel::Delegate::onSocketDidDisconnect(Tembrel*) {}

void Tembrel::Delegate::onSocketDidSecure(Tembrel*) {}

std::shared_ptr<Tembrel> Tembrel::Create(Delegate* delegate, long user_data) {
  // Objects of this class have to be held by a shared_ptr, because moveToRunLoop() calls
  // shared_from_this().
  return std::shared_ptr<Tembrel>(new Tembrel(delegate, user_data));
}

Tembrel::Tembrel(Delegate* delegate, long user_data)
    : transport::TembrelMac(nullptr, user_data), theDelegate(delegate) {
  theRunLoopModes = {cf::kDefaultMode};
}

Tembrel::~Tembrel() {
  // Closed here, while the phone's hooks still answer.
  close();
}

Tembrel::Data Tembrel::ZeroData() {
  return {0x00};
}

Tembrel::Data Tembrel::LFData() {
  return {0x0A};
}

Tembrel::Data Tembrel::CRData() {
  return {0x0D};
}

Tembrel::Data Tembrel::CRLFData() {
  return {0x0D, 0x0A};
}

// Listening and connecting.

bool Tembrel::acceptOnPort(uint16_t port, std::optional<TembrelError>* error) {
  return acceptOnInterface("", port, error);
}

bool Tembrel::acceptOnInterface(const std::string& interface,
                                uint16_t port,
                                std::optional<TembrelError>* error) {
  checkCanStart("accept");
  // One slot for each address family. An empty slot is passed on as null, so listening can go
  // ahead with just one of them.
  std::optional<cf::SocketAddress> address4;
  std::optional<cf::SocketAddress> address6;
  if (interface.empty()) {
    address4 = wildcardAddress(AF_INET, port, false);
    address6 = wildcardAddress(AF_INET6, port, false);
  } else if (interface == "localhost" || interface == "loopback") {
    // These two names go straight to the loopback addresses, without asking the resolver.
    address4 = wildcardAddress(AF_INET, port, true);
    address6 = wildcardAddress(AF_INET6, port, true);
  } else {
    addrinfo hints = {};
    hints.ai_flags = AI_PASSIVE;
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* found = nullptr;
    // Runs synchronously, so looking up a name can hold up the calling thread.
    const int code = getaddrinfo(interface.c_str(),
                                 std::to_string(port).c_str(), &hints, &found);
    if (code != 0) {
      if (error)
        *error = errorFromCFStreamError({cf::kStreamErrorDomainNetDB, code});
      return false;
    }
    for (const addrinfo* entry = found; entry; entry = entry->ai_next) {
      // Everything that is not IPv4 picks the IPv6 slot here; the family test below keeps other
      // families out of it. The first address of a family wins, because a filled slot is not
      // written again.
      std::optional<cf::SocketAddress>& slot =
          entry->ai_family == AF_INET ? address4 : address6;
      if ((entry->ai_family == AF_INET || entry->ai_family == AF_INET6) &&
          !slot && entry->ai_addrlen <= sizeof(sockaddr_storage)) {
        slot.emplace();
        std::memcpy(&slot->storage, entry->ai_addr, entry->ai_addrlen);
        slot->length = entry->ai_addrlen;
      }
    }
    freeaddrinfo(found);
    if (!address4 && !address6)
      return false;
  }
  // The engine leaves this null or hands over a record that has to be deleted here. convert()
  // copies what the caller needs beforehand, and turns null into an empty *error, which clears an
  // earlier value.
  transport::Error* failure = nullptr;
  const bool listening =
      listenOnAddresses(address4 ? &*address4 : nullptr,
                        address6 ? &*address6 : nullptr, true, &failure);
  if (error)
    *error = convert(failure);
  delete failure;
  return listening;
}

bool Tembrel::connectToAddress(const cf::SocketAddress& address,
                               std::optional<TembrelError>* error) {
  return connectToAddress(address, -1, error);
}

bool Tembrel::connectToAddress(const cf::SocketAddress& address,
                               double timeout,
                               std::optional<TembrelError>* error) {
  transport::Error* failure = nullptr;
  const bool connecting =
      TembrelMac::connectToAddress(address, timeout, &failure);
  if (error)
    *error = convert(failure);
  delete failure;
  return connecting;
}

bool Tembrel::connectToHost(const std::string& host,
                            uint16_t port,
                            std::optional<TembrelError>* error) {
  return connectToHost(host, port, -1, error);
}

// Works in a fixed order: create the streams, attach them to the run loop, ask the delegate, open
// them, and start the timer last. A step that fails skips the ones after it and ends in the shared
// cleanup below.
bool Tembrel::connectToHost(const std::string& host,
                            uint16_t port,
                            double timeout,
                            std::optional<TembrelError>* error) {
  checkCanStart("connect");
  cf::StreamPair pair = cf::CreateStreamPairToHost(host, port);
  theReadStream = std::move(pair.read);
  theWriteStream = std::move(pair.write);
  transport::Error* failure = nullptr;
  bool started = attachStreamsToRunLoop(&failure);
  if (started) {
    // The delegate may give up the last reference to this socket during the call. Its answer is
    // therefore kept in a local, and no member is touched until the object is known to exist
    // still.
    const std::weak_ptr<bool> alive = Alive();
    const bool refused = !notifyWillConnect();
    if (alive.expired())
      return false;
    if (refused) {
      failure = getAbortError();
      started = false;
    }
  }
  started = started && openStreams(&failure);
  if (!started) {
    // A step can fail without leaving a record; the general error then takes its place, so that
    // this path does not return false with an empty *error.
    if (!failure)
      failure = getSocketError();
    close();
    if (error)
      *error = convert(failure);
    delete failure;
    return false;
  }
  startConnectTimer(timeout);
  theFlags |= kDidStart;
  return true;
}

// Wraps the accepted descriptor in a new socket that shares this listener's delegate and run loop
// modes. The delegate sees the new socket before it starts, so it can keep a reference, prepare it
// and choose another loop for it.
void Tembrel::doAcceptWithSocket(int fd) {
  std::shared_ptr<Tembrel> accepted(new Tembrel(theDelegate, 0));
  accepted->setRunLoopModes(theRunLoopModes);
  cf::RunLoop* loop = nullptr;
  if (theDelegate) {
    // The first call may destroy this listener or clear its delegate, so both are tested before
    // the second. After the second call only locals are used, which makes a test there
    // unnecessary.
    const std::weak_ptr<bool> alive = Alive();
    theDelegate->onSocketDidAcceptNewSocket(this, accepted);
    if (!alive.expired() && theDelegate)
      loop =
          theDelegate->onSocketWantsRunLoopForNewSocket(this, accepted.get());
  }
  // Unless the delegate took a reference, the socket closes when `accepted`
  // goes, on the loop it runs on.
  if (!loop || loop == cf::RunLoop::Current()) {
    accepted->startAcceptedSocket(fd);
    return;
  }
  // Waiting for the lambda is what makes it valid to capture the local by reference. The reset
  // drops this function's reference on the target loop's thread, so that a socket nobody kept is
  // destroyed there and not here.
  loop->PostAndWait([&accepted, fd] {
    accepted->startAcceptedSocket(fd);
    accepted.reset();
  });
}

// Takes streams, sockets and timers off the old loop, then sets them up on the new one while the
// calling thread waits, so the two threads do not work on the socket at once during the move. The
// result is false for a null loop or when the streams could not be attached; moving to the present
// loop does nothing and succeeds.
bool Tembrel::moveToRunLoop(cf::RunLoop* loop) {
  // A socket that has no run loop yet passes this test on whichever thread it is called.
  if (theRunLoop && theRunLoop != cf::RunLoop::Current())
    throw TembrelException(
        "moveToRunLoop must be called from within the current RunLoop!");
  if (!loop)
    return false;
  if (loop == theRunLoop)
    return true;
  // Everything leaves the old loop on its thread...
  const bool streams = leaveRunLoop();
  for (cf::Socket* sock : {theSocket4.get(), theSocket6.get()}) {
    if (sock)
      sock->Detach();
  }
  // A timer keeps the time it has left.
  struct Timer {
    std::unique_ptr<cf::RunLoopTimer>* timer;
    void (Tembrel::*fire)();
    std::optional<cf::Duration> left;
  };
  // left stays empty for a timer that is not running, and such a timer is skipped when the others
  // are set up again.
  Timer timers[] = {{&theConnectTimer, &Tembrel::doConnectTimeout, {}},
                    {&theReadTimer, &Tembrel::doReadTimeout, {}},
                    {&theWriteTimer, &Tembrel::doWriteTimeout, {}},
                    {&theAcceptTimer, &Tembrel::resumeAccepting, {}}};
  for (Timer& timer : timers) {
    if (*timer.timer) {
      // Stored as remaining time and not as a date, because loops can run on different clocks. A
      // timer with 1.5 s left here is due 1.5 s after it is created on the new loop.
      timer.left = (*timer.timer)->fire_date() - theRunLoop->Now();
      timer.timer->reset();
    }
  }
  // ...and joins the new one on that loop's thread.
  bool attached = true;
  loop->PostAndWait([&] {
    // Has to change before the streams are attached and the timers added, so that they find the
    // new loop as the current one.
    theRunLoop = loop;
    for (cf::Socket* sock : {theSocket4.get(), theSocket6.get()}) {
      if (sock) {
        sock->Attach(loop);
        sock->Add(theRunLoopModes);
      }
    }
    if (streams)
      attached = attachStreamsToRunLoop(nullptr);
    for (Timer& timer : timers) {
      if (!timer.left)
        continue;
      // Copied into a local so that the lambda holds its own value: the timer outlives the array
      // on this stack. The connect timer goes into the common modes, the others into the modes set
      // for the socket.
      const auto fire = timer.fire;
      *timer.timer = std::make_unique<cf::RunLoopTimer>(
          loop, loop->Now() + *timer.left, cf::Duration::zero(),
          [this, fire] { (this->*fire)(); });
      (*timer.timer)
          ->Add(timer.timer == &theConnectTimer ? cf::ModeList{cf::kCommonModes}
                                                : theRunLoopModes);
    }
    // Packets that were waiting are looked at in a task of their own, not inside the step the old
    // thread is waiting for. The captured reference keeps the socket alive until the task has run.
    loop->Post(
        [self = shared_from_this()] {
          self->maybeDequeueRead();
          self->maybeDequeueWrite();
          self->maybeScheduleDisconnect();
        },
        theRunLoopModes);
  });
  return attached;
}

// Reports a broken usage rule with this class's exception type; the unnamed middle argument is not
// used.
void Tembrel::checkUsage(bool holds, const char*, const std::string& message) {
  if (!holds)
    throw TembrelException(message);
}

// Reading and writing.

void Tembrel::queueRead(Data buffer,
                        double timeout,
                        long tag,
                        bool read_all_available,
                        Data term,
                        int max_length) {
  // Once the flag is set a request is dropped without a packet and without word to the delegate.
  if (theFlags & kForbidReadsWrites)
    return;
  theReadQueue.push_back(std::make_unique<ReadPacket>(
      std::move(buffer), timeout, tag, read_all_available, std::move(term),
      max_length));
  scheduleDequeueRead();
}

void Tembrel::readDataWithTimeout(double timeout, long tag) {
  // No buffer, no terminator and -1 for no maximum: the all-available flag alone makes the read
  // complete with whatever has arrived.
  queueRead({}, timeout, tag, true, {}, -1);
}

void Tembrel::readDataToLength(size_t length, double timeout, long tag) {
  // Ignored without a callback, as are an empty terminator and an empty write below, so a caller
  // must not wait for their tags.
  if (length == 0)
    return;
  // The whole buffer is allocated now, before any byte has arrived, so a length taken from the
  // peer should be bounded by the caller. It also has to fit an int.
  queueRead(Data(length), timeout, tag, false, {}, static_cast<int>(length));
}

void Tembrel::readDataToData(const Data& term, double timeout, long tag) {
  readDataToData(term, timeout, -1, tag);
}

void Tembrel::readDataToData(const Data& term,
                             double timeout,
                             int max_length,
                             long tag) {
  // A limit shorter than the terminator could not be met: with CRLF and a limit of 1, the two
  // bytes would not fit. Such a read is not queued.
  if (term.empty() ||
      (max_length >= 0 && static_cast<size_t>(max_length) < term.size()))
    return;
  queueRead({}, timeout, tag, false, term, max_length);
}

void Tembrel::writeData(Data data, double timeout, long tag) {
  if (data.empty() || (theFlags & kForbidReadsWrites))
    return;
  theWriteQueue.push_back(
      std::make_unique<WritePacket>(std::move(data), timeout, tag));
  scheduleDequeueWrite();
}

void Tembrel::startTLS(const cf::SSLSettings& settings) {
  // A copy owned by both marker packets together, so the caller's settings need not outlive this
  // call.
  auto shared = std::make_shared<const cf::SSLSettings>(settings);
  // The settings take their place in the queue behind the reads and writes requested earlier. The
  // packets are pushed directly because writeData() would discard the empty one.
  theReadQueue.push_back(
      std::make_unique<ReadPacket>(Data(), -1, 0, false, Data(), -1));
  theReadQueue.back()->tlsSettings = shared;
  theWriteQueue.push_back(std::make_unique<WritePacket>(Data(), -1, 0));
  theWriteQueue.back()->tlsSettings = shared;
  scheduleDequeueRead();
  scheduleDequeueWrite();
}

void Tembrel::disconnect() {
  Disconnect();
}

// What the delegate is told.

void Tembrel::notifyWillDisconnect(transport::Error* error) {
  // The delegate gets a pointer to this local copy, valid for the call only, or null when there is
  // no error. The record itself is not deleted here.
  const std::optional<TembrelError> converted = convert(error);
  theDelegate->onSocketWillDisconnectWithError(
      this, converted ? &*converted : nullptr);
}

void Tembrel::notifyDidDisconnect() {
  theDelegate->onSocketDidDisconnect(this);
}

bool Tembrel::notifyWillConnect() {
  return theDelegate->onSocketWillConnect(this);
}

void Tembrel::notifyDidConnect(const std::string& host, unsigned short port) {
  theDelegate->onSocketDidConnectToHostPort(this, host, port);
}

void Tembrel::notifyDidRead(Data& data, long tag) {
  theDelegate->onSocketDidReadDataWithTag(this, data, tag);
}

void Tembrel::notifyDidReadPartial(size_t length, long tag) {
  theDelegate->onSocketDidReadPartialDataOfLength(this, length, tag);
}

void Tembrel::notifyDidWrite(long tag) {
  theDelegate->onSocketDidWriteDataWithTag(this, tag);
}

void Tembrel::notifyDidWritePartial(size_t length, long tag) {
  theDelegate->onSocketDidWritePartialDataOfLength(this, length, tag);
}

void Tembrel::notifyDidSecure() {
  theDelegate->onSocketDidSecure(this);
}

double Tembrel::askShouldTimeoutRead(long tag, double elapsed, uint64_t done) {
  return theDelegate->onSocketShouldTimeoutReadWithTag(
      this, tag, elapsed, static_cast<size_t>(done));
}

double Tembrel::askShouldTimeoutWrite(long tag, double elapsed, uint64_t done) {
  return theDelegate->onSocketShouldTimeoutWriteWithTag(
      this, tag, elapsed, static_cast<size_t>(done));
}

// Errors.

std::optional<TembrelError> Tembrel::convert(
    const transport::Error* error) const {
  // The domain number decides: the socket's own marker gives kTembrelErrorDomain, 0 gives the
  // errno domain, and other numbers are looked up as stream errors, where the record's description
  // is replaced. A connect time-out, for example, comes out as kTembrelErrorDomain with code 2.
  if (!error)
    return std::nullopt;
  if (error->domain == kOwnErrors)
    return TembrelError{kTembrelErrorDomain, error->code, error->description};
  if (error->domain == 0)
    return TembrelError{kPOSIXErrorDomain, error->code, error->description};
  return errorFromCFStreamError({error->domain, error->code});
}

transport::Error* Tembrel::getErrnoError() {
  // Read before anything else, since the allocation and strerror() may change errno.
  const int code = errno;
  return new transport::Error{0, code, std::strerror(code)};
}

transport::Error* Tembrel::getConnectErrorWithCode(unsigned int code) {
  // Uses the same string table key as getSocketError(), so a translated entry reads alike for
  // both; the code and the default text differ.
  return OwnError(static_cast<int>(code), "TembrelCFSocketError",
                  "General CFSocket error while connect");
}

// This code and those below reach the delegate unchanged through convert(), and DataSender passes
// them on for a failed attempt, so changing a number changes what its delegate sees.
transport::Error* Tembrel::getAbortError() {
  return OwnError(1, "TembrelCanceledError", "Connection canceled");
}

transport::Error* Tembrel::getConnectTimeoutError() {
  return OwnError(2, "TembrelConnectTimeoutError",
                  "Attempt to connect to host timed out");
}

transport::Error* Tembrel::getReadMaxedOutError() {
  return OwnError(3, "TembrelReadMaxedOutError",
                  "Read operation reached set maximum length");
}

transport::Error* Tembrel::getReadTimeoutError() {
  return OwnError(4, "TembrelReadTimeoutError", "Read operation timed out");
}

transport::Error* Tembrel::getWriteTimeoutError() {
  return OwnError(5, "TembrelWriteTimeoutError", "Write operation timed out");
}

transport::Error* Tembrel::getSocketError() {
  return OwnError(-1, "TembrelCFSocketError", "General CFSocket error");
}

// Description.

std::string Tembrel::description() const {
  // When both sockets exist, the two hosts are shown with one port, taken from the IPv4 socket. A
  // single socket shows its own host and port, and without any the text is "nowhere".
  auto address_text = [this](bool local) {
    auto host = [local](const cf::Socket& sock) {
      return addressHost(local ? sock.LocalAddress() : sock.PeerAddress());
    };
    auto port = [local](const cf::Socket& sock) {
      return addressPort(local ? sock.LocalAddress() : sock.PeerAddress());
    };
    if (theSocket4 && theSocket6) {
      return base::StringPrintf("%s/%s %u", host(*theSocket4).c_str(),
                                host(*theSocket6).c_str(), port(*theSocket4));
    }
    if (const cf::Socket* sock = socket())
      return base::StringPrintf("%s %u", host(*sock).c_str(), port(*sock));
    return std::string("nowhere");
  };
  std::string text = base::StringPrintf(
      "<Tembrel %p local %s remote %s has queued %zu reads %zu writes, ",
      static_cast<const void*>(this), address_text(true).c_str(),
      address_text(false).c_str(), theReadQueue.size(), theWriteQueue.size());
  if (theCurrentRead) {
    // The share refers to the buffer's present size and not to an expected total: a read that has
    // no buffer yet shows as 0 bytes and 100% done.
    const size_t length = theCurrentRead->buffer.size();
    base::StringAppendF(
        &text, "currently read %zu bytes (%d%% done), ", length,
        Percent(static_cast<size_t>(theCurrentRead->bytesDone), length));
  } else {
    text += "no current read, ";
  }
  if (theCurrentWrite) {
    const size_t length = theCurrentWrite->buffer.size();
    base::StringAppendF(
        &text, "currently written %zu (%d%%), ", length,
        Percent(static_cast<size_t>(theCurrentWrite->bytesDone), length));
  } else {
    text += "no current write, ";
  }
  base::StringAppendF(&text, "read stream %p %s, write stream %p %s",
                      static_cast<const void*>(theReadStream.get()),
                      StatusName(theReadStream.get()),
                      static_cast<const void*>(theWriteStream.get()),
                      StatusName(theWriteStream.get()));
  // The pair is tested first, because either single test would match as well and hide the other
  // flag.
  if ((theFlags & kDisconnectAfterReads) &&
      (theFlags & kDisconnectAfterWrites)) {
    text += ", will disconnect after reads & writes";
  } else if (theFlags & kDisconnectAfterReads) {
    text += ", will disconnect after reads";
  } else if (theFlags & kDisconnectAfterWrites) {
    text += ", will disconnect after writes";
  }
  if (!isConnected())
    text += ", not connected";
  return text + ">";
}

}  // namespace phone
