/*
 * Implements the socket on a run loop, with a pair of streams for the data. Requests enter a read
 * or a write queue, a run-loop source moves the front one into the current slot, and stream events
 * push it on until it completes, times out or the connection closes. A connection starts by
 * accepting or connecting, and both paths meet once the two streams are open. theFlags holds the
 * state the steps share. Since a delegate callback may delete the socket, code that goes on after
 * one first checks a weak token from Alive().
 */
#include "transport/tcp_tembrel_mac.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "base/logging.h"
#include "base/stringprintf.h"
#include "platform/cf/clock.h"
#include "platform/cf/run_loop.h"
#include "platform/cf/run_loop_source.h"
#include "platform/cf/run_loop_timer.h"
#include "transport/peer_limits.h"

namespace transport {

namespace {

// An all-available read grows its buffer, and asks the stream, by this much.
constexpr size_t kReadChunkSize = 256;
// At most this much goes to the write stream per call.
constexpr size_t kWriteChunkSize = 4096;

// Holds back the partly filled segments of a packet that takes more than
// one write, so that the packet leaves as one push: the peer then wakes
// once for it instead of taking turns with this side over every write. A
// no-op on anything but TCP.
void SetCorked(int fd, bool corked) {
  const int on = corked ? 1 : 0;
  setsockopt(fd, IPPROTO_TCP, TCP_CORK, &on, sizeof(on));
}

constexpr uint32_t kReadStreamEvents =
    cf::kStreamOpenCompleted | cf::kStreamHasBytesAvailable |
    cf::kStreamErrorOccurred | cf::kStreamEndEncountered;
constexpr uint32_t kWriteStreamEvents =
    cf::kStreamOpenCompleted | cf::kStreamCanAcceptBytes |
    cf::kStreamErrorOccurred | cf::kStreamEndEncountered;

// A stream error {domain, code} as a record; none for {0, 0}.
Error* ErrorOf(const cf::Stream& stream) {
  if (stream.status() != cf::StreamStatus::kError)
    return nullptr;
  const cf::StreamError error = stream.error();
  if (error.domain == 0 && error.code == 0)
    return nullptr;
  return new Error{error.domain, error.code, ""};
}

// The host's delegate counts bytes in an int.
int ClampToInt(uint64_t count) {
  return static_cast<int>(
      std::min<uint64_t>(count, std::numeric_limits<int>::max()));
}

// Takes ownership of the record in either case: it goes to the caller's pointer, or is freed when
// the caller passed none.
void Store(Error** out, Error* error) {
  if (out)
    *out = error;
  else
    delete error;
}

}  // namespace

// The arguments select one of three kinds of read. With read_all_available_data set, whatever
// arrives first completes it; with a non-empty term it runs up to that terminator; otherwise the
// size of the buffer passed in is the exact length wanted. A negative max_length means no limit.
TembrelMac::ReadPacket::ReadPacket(std::vector<signed char> buffer,
                                   double timeout,
                                   long tag,
                                   bool read_all_available_data,
                                   std::vector<signed char> term,
                                   int max_length)
    : buffer(std::move(buffer)),
      timeout(timeout),
      maxLength(max_length),
      tag(tag),
      term(std::move(term)),
      readAllAvailableData(read_all_available_data) {}

TembrelMac::WritePacket::WritePacket(std::vector<signed char> buffer,
                                     double timeout,
                                     long tag)
    : buffer(std::move(buffer)), tag(tag), timeout(timeout) {}

// Without an address the result is an empty string, so the host getters can be called before a
// connection exists. Any family other than AF_INET is read as IPv6.
std::string TembrelMac::addressHost(
    const std::optional<cf::SocketAddress>& address) {
  if (!address)
    return "";
  // Has to hold the longest IPv6 text and its final null; inet_ntop returns null if it does not
  // fit, which the CHECK below would catch.
  char text[46];
  const void* bytes = nullptr;
  if (address->family() == AF_INET)
    bytes = &reinterpret_cast<const sockaddr_in*>(address->get())->sin_addr;
  else
    bytes = &reinterpret_cast<const sockaddr_in6*>(address->get())->sin6_addr;
  const char* converted =
      inet_ntop(address->family(), bytes, text, sizeof(text));
  CHECK(converted) << "Cannot convert address to string.";
  return converted ? converted : "";
}

unsigned short TembrelMac::addressPort(
    const std::optional<cf::SocketAddress>& address) {
  if (!address)
    return 0;
  if (address->family() == AF_INET)
    return ntohs(
        reinterpret_cast<const sockaddr_in*>(address->get())->sin_port);
  return ntohs(
      reinterpret_cast<const sockaddr_in6*>(address->get())->sin6_port);
}

// Builds the address to bind to. Port and IPv4 address are converted to network byte order here,
// so callers pass host order, and length must match the family because it is handed on with the
// storage.
cf::SocketAddress TembrelMac::wildcardAddress(int family,
                                              unsigned short port,
                                              bool loopback) {
  cf::SocketAddress address;
  if (family == AF_INET) {
    auto* in = reinterpret_cast<sockaddr_in*>(&address.storage);
    in->sin_family = AF_INET;
    in->sin_port = htons(port);
    in->sin_addr.s_addr = htonl(loopback ? INADDR_LOOPBACK : INADDR_ANY);
    address.length = sizeof(sockaddr_in);
  } else {
    auto* in6 = reinterpret_cast<sockaddr_in6*>(&address.storage);
    in6->sin6_family = AF_INET6;
    in6->sin6_port = htons(port);
    in6->sin6_addr = loopback ? in6addr_loopback : in6addr_any;
    address.length = sizeof(sockaddr_in6);
  }
  return address;
}

TembrelMac::TembrelMac() {
  Init();
}

TembrelMac::TembrelMac(Delegate* delegate) : TembrelBase(delegate) {
  Init();
}

TembrelMac::TembrelMac(Delegate* delegate, long user_data)
    : TembrelBase(delegate, user_data) {
  Init();
}

// Closing a socket that had started still calls onSocketDidDisconnect, so the delegate must be
// alive at this point and must not delete the socket again.
TembrelMac::~TembrelMac() {
  close();
}

// The modes are taken from the run loop of the constructing thread, so a socket should be created
// on the thread that will serve it.
void TembrelMac::Init() {
  theFlags = kEnablePreBuffering;
  theRunLoopModes = cf::RunLoop::Current()->AllModes();
}

std::string TembrelMac::Name() const {
  return base::StringPrintf("Tembrel %p", static_cast<const void*>(this));
}

// A listener may hold a socket for each family, and then the IPv4 one answers for both; they share
// a port. A connection holds just one of the two.
cf::Socket* TembrelMac::socket() const {
  return theSocket4 ? theSocket4.get() : theSocket6.get();
}

// What the delegate is told.

bool TembrelMac::hasDelegate() const {
  return delegate_ != nullptr;
}

// The notify and ask methods call through delegate_ without a test, so each caller checks
// hasDelegate() first.
void TembrelMac::notifyWillDisconnect(Error* error) {
  delegate_->onSocketWillDisconnectWithError(this, error);
}

void TembrelMac::notifyDidDisconnect() {
  delegate_->onSocketDidDisconnect(this);
}

bool TembrelMac::notifyWillConnect() {
  return delegate_->onSocketWillConnect(this);
}

void TembrelMac::notifyDidConnect(const std::string& host,
                                  unsigned short port) {
  delegate_->onSocketDidConnectToHostPort(this, host, port);
}

// Tags are long inside the socket but int in the delegate's interface, so a tag should fit an int
// if it is to come back unchanged.
void TembrelMac::notifyDidRead(std::vector<signed char>& data, long tag) {
  delegate_->onSocketDidReadDataWithTag(this, data, static_cast<int>(tag));
}

// The delegate interface has no callback for partial progress, so this and its write counterpart
// do nothing.
void TembrelMac::notifyDidReadPartial(size_t, long) {}

void TembrelMac::notifyDidWrite(long tag) {
  delegate_->onSocketDidWriteDataWithTag(this, static_cast<int>(tag));
}

void TembrelMac::notifyDidWritePartial(size_t, long) {}

void TembrelMac::notifyDidSecure() {}

// The delegate counts whole seconds: 2.5 elapsed is passed as 2. Its int answer keeps its sign, on
// which doReadTimeout decides.
double TembrelMac::askShouldTimeoutRead(long tag,
                                        double elapsed,
                                        uint64_t done) {
  return delegate_->onSocketShouldTimeoutRead(
      this, static_cast<int>(tag), static_cast<int>(elapsed), ClampToInt(done));
}

double TembrelMac::askShouldTimeoutWrite(long tag,
                                         double elapsed,
                                         uint64_t done) {
  return delegate_->onSocketShouldTimeoutWrite(
      this, static_cast<int>(tag), static_cast<int>(elapsed), ClampToInt(done));
}

// For misuse by the calling code rather than failures of the network: a broken condition is logged
// as fatal, which ends the process.
void TembrelMac::checkUsage(bool holds,
                            const char* condition,
                            const std::string& message) {
  if (!holds)
    LOG(FATAL) << "Check failed: " << condition << ". " << message;
}

// Guards listening and connecting alike. Starting over a live socket would replace theSocket4 or
// theSocket6 while its connection was still in use.
void TembrelMac::checkCanStart(const char* verb) {
  checkUsage(
      hasDelegate(), "delegate_ != NULL",
      base::StringPrintf(
          "Attempting to %s without a delegate. Set a delegate first.", verb));
  checkUsage(theSocket4 == NULL && theSocket6 == NULL,
             "theSocket4 == NULL && theSocket6 == NULL",
             base::StringPrintf("Attempting to %s while connected or accepting "
                                "connections. Disconnect first.",
                                verb));
}

// TembrelBase operations.

bool TembrelMac::AcceptOnPort(unsigned short port, Error** error) {
  return acceptOnInterface("", port, error);
}

void TembrelMac::ReadDataWithTimeout(int timeout, long tag) {
  // Once a disconnect-after request is made new operations are silently ignored, so the queues can
  // only shrink and the disconnect is sure to get its turn.
  if (theFlags & kForbidReadsWrites)
    return;
  // An empty buffer, no terminator and no limit make this a read of whatever is available: it
  // completes with the first bytes to arrive, however few.
  theReadQueue.push_back(
      std::make_unique<ReadPacket>(std::vector<signed char>(), timeout, tag,
                                   true, std::vector<signed char>(), -1));
  scheduleDequeueRead();
}

void TembrelMac::WriteDataWithTimeout(const std::vector<signed char>& data,
                                      int timeout,
                                      long tag) {
  if (data.empty() || (theFlags & kForbidReadsWrites))
    return;
  theWriteQueue.push_back(std::make_unique<WritePacket>(data, timeout, tag));
  scheduleDequeueWrite();
}

// Adds the write first and then trims, oldest first. With max_waiting 2 and a queue of R1, W, R2,
// adding R3 makes three real-time writes, so R1 goes and W, R2, R3 remain. With max_waiting 0 the
// new write itself is dropped. The write being sent has already left the queue, so it is neither
// counted nor cut short.
void TembrelMac::WriteRealTimeData(const std::vector<signed char>& data,
                                   size_t max_waiting,
                                   long tag) {
  if (data.empty() || (theFlags & kForbidReadsWrites))
    return;
  theWriteQueue.push_back(std::make_unique<WritePacket>(data, -1, tag));
  theWriteQueue.back()->realTime = true;
  size_t waiting = std::count_if(
      theWriteQueue.begin(), theWriteQueue.end(),
      [](const std::unique_ptr<WritePacket>& w) { return w->realTime; });
  for (auto it = theWriteQueue.begin(); waiting > max_waiting;) {
    if ((*it)->realTime) {
      it = theWriteQueue.erase(it);
      --waiting;
    } else {
      ++it;
    }
  }
  scheduleDequeueWrite();
}

// Closes at once and drops whatever is still queued. A disconnect already scheduled is cancelled,
// as this call does its work.
void TembrelMac::Disconnect() {
  if (theFlags & kDisconnectScheduled) {
    theDisconnectSource.reset();
    theFlags &= ~kDisconnectScheduled;
  }
  close();
}

// Never closes within the call, which is why a delegate may use it from any callback. If writes
// are pending, maybeDequeueWrite() disconnects when it finds the queue empty; if none are, a
// run-loop source is signalled to do it on a later pass.
void TembrelMac::DisconnectAfterWriting() {
  theFlags |= kForbidReadsWrites | kDisconnectAfterWrites;
  maybeScheduleDisconnect();
}

void TembrelMac::disconnectAfterReading() {
  theFlags |= kForbidReadsWrites | kDisconnectAfterReads;
  maybeScheduleDisconnect();
}

void TembrelMac::disconnectAfterReadingAndWriting() {
  theFlags |=
      kForbidReadsWrites | kDisconnectAfterReads | kDisconnectAfterWrites;
  maybeScheduleDisconnect();
}

std::string TembrelMac::RemoteHost() const {
  return addressHost(RemoteAddress());
}

unsigned short TembrelMac::RemotePort() const {
  return addressPort(RemoteAddress());
}

std::string TembrelMac::LocalHost() const {
  return addressHost(LocalAddress());
}

unsigned short TembrelMac::LocalPort() const {
  return addressPort(LocalAddress());
}

std::optional<cf::SocketAddress> TembrelMac::LocalAddress() const {
  cf::Socket* sock = socket();
  return sock ? sock->LocalAddress() : std::nullopt;
}

std::optional<cf::SocketAddress> TembrelMac::RemoteAddress() const {
  cf::Socket* sock = socket();
  return sock ? sock->PeerAddress() : std::nullopt;
}

bool TembrelMac::isSocketConnected() const {
  cf::Socket* sock = socket();
  return sock && sock->valid();
}

// A stream in the error state still counts as connected, so the answer can stay true while the
// delegate is being told of the error; close() then removes the streams.
bool TembrelMac::areStreamsConnected() const {
  if (!theReadStream || !theWriteStream)
    return false;
  const cf::StreamStatus read = theReadStream->status();
  const cf::StreamStatus write = theWriteStream->status();
  return (read == cf::StreamStatus::kOpen ||
          read == cf::StreamStatus::kReading ||
          read == cf::StreamStatus::kError) &&
         (write == cf::StreamStatus::kOpen ||
          write == cf::StreamStatus::kWriting ||
          write == cf::StreamStatus::kError);
}

bool TembrelMac::isConnected() const {
  return isSocketConnected() && areStreamsConnected();
}

// With an operation queued or under way, a new delegate would receive the outcome of a request
// that its predecessor made.
bool TembrelMac::canSafelySetDelegate() const {
  return theReadQueue.empty() && theWriteQueue.empty() && !theCurrentRead &&
         !theCurrentWrite;
}

// Listening, accepting, connecting, opening.

void TembrelMac::attachSocketsToRunLoop() {
  theRunLoop = cf::RunLoop::Current();
  for (cf::Socket* sock : {theSocket4.get(), theSocket6.get()}) {
    if (sock)
      sock->Add(theRunLoopModes);
  }
}

bool TembrelMac::acceptOnInterface(const std::string& interface,
                                   unsigned short port,
                                   Error** error) {
  // Runs before any socket is made, so a second start cannot disturb a listener or connection that
  // already exists.
  checkCanStart("accept");
  if (!interface.empty()) {
    Store(error, getSocketError());
    return false;
  }
  const cf::SocketAddress address4 = wildcardAddress(AF_INET, port, false);
  const cf::SocketAddress address6 = wildcardAddress(AF_INET6, port, false);
  return listenOnAddresses(&address4, &address6, false, error);
}

// Creates the sockets, joins the run loop, then binds IPv4 before IPv6. Any failure undoes both
// sockets and gives the caller a general error, so a listener is never left half open.
// ipv6_optional forgives only a failure to create the IPv6 socket; failing to bind it still fails
// the call.
bool TembrelMac::listenOnAddresses(const cf::SocketAddress* address4,
                                   const cf::SocketAddress* address6,
                                   bool ipv6_optional,
                                   Error** error) {
  cf::RunLoop* loop = cf::RunLoop::Current();
  // One handler serves both families. A negative value is an error number with its sign turned, so
  // -24 reaches backOffAccepting() as 24.
  auto on_accept = [this](int fd) {
    if (fd < 0) {
      backOffAccepting(-fd);
      return;
    }
    theFlags &= ~kAcceptFailing;
    doAcceptWithSocket(fd);
  };
  if (address4) {
    theSocket4 =
        cf::Socket::Create(loop, AF_INET, cf::Socket::Kind::kListen, on_accept);
  }
  if (address6) {
    theSocket6 = cf::Socket::Create(loop, AF_INET6, cf::Socket::Kind::kListen,
                                    on_accept);
  }
  const bool made4 = !address4 || theSocket4;
  const bool made6 = !address6 || theSocket6 || ipv6_optional;
  bool listening = made4 && made6 && socket();
  if (listening) {
    attachSocketsToRunLoop();
    for (cf::Socket* sock : {theSocket4.get(), theSocket6.get()}) {
      if (!sock)
        continue;
      const int reuse = 1;
      // Has to precede SetAddress(), because the option affects binding: it lets a restarted
      // listener take a port whose old connections are still winding down.
      setsockopt(sock->native(), SOL_SOCKET, SO_REUSEADDR, &reuse,
                 sizeof(reuse));
    }
    if (theSocket4)
      listening = theSocket4->SetAddress(*address4) == 0;
    // If the system gave IPv4 port 50123, for example, that number replaces the 0 in the IPv6
    // address. This is why IPv4 has to be bound first.
    if (listening && theSocket6) {
      cf::SocketAddress with_port = *address6;
      // Both families listen on the port the system chose for IPv4.
      if (theSocket4 && addressPort(with_port) == 0) {
        reinterpret_cast<sockaddr_in6*>(&with_port.storage)->sin6_port =
            htons(addressPort(theSocket4->LocalAddress()));
      }
      listening = theSocket6->SetAddress(with_port) == 0;
    }
  }
  if (listening) {
    theFlags |= kDidStart;
    return true;
  }
  Store(error, getSocketError());
  for (auto* sock : {&theSocket4, &theSocket6}) {
    if (*sock)
      (*sock)->Invalidate();
    sock->reset();
  }
  return false;
}

void TembrelMac::doAcceptWithSocket(int fd) {
  // Keeps unsent data in the kernel small, so that a slow peer's backlog waits in theWriteQueue,
  // where WriteRealTimeData() can still drop what has become stale.
  setsockopt(fd, IPPROTO_TCP, TCP_NOTSENT_LOWAT, &kMaxUnsentInKernel,
             sizeof(kMaxUnsentInKernel));
  auto* accepted = new TembrelMac(delegate_);
  // The new socket has no run loop or streams yet, so this just records the modes it will join
  // with.
  accepted->setRunLoopModes(theRunLoopModes);
  // Taken before the callback, since afterwards the pointer itself may be dangling. Until
  // startAcceptedSocket() takes the descriptor, it remains this method's to close.
  const std::weak_ptr<bool> accepted_alive = accepted->Alive();
  if (delegate_)
    delegate_->onSocketDidAcceptNewSocket(this, accepted);
  // The new socket now belongs to the delegate, which may already have
  // closed it; nothing here keeps it.
  if (accepted_alive.expired()) {
    ::close(fd);
    return;
  }
  accepted->startAcceptedSocket(fd);
}

// Reached when accept itself failed. Retrying at once could fail in a tight loop, so a single
// timer delays the next attempt. The flag keeps the log to one warning for a run of failures,
// until a successful accept clears it.
void TembrelMac::backOffAccepting(int error) {
  if (!(theFlags & kAcceptFailing)) {
    LOG(WARNING) << Name()
                 << " cannot accept connections: " << std::strerror(error)
                 << ". Pausing "
                 << std::chrono::duration_cast<std::chrono::milliseconds>(
                        kAcceptBackoff)
                        .count()
                 << " ms between attempts.";
  }
  theFlags |= kAcceptFailing;
  if (theAcceptTimer || !theRunLoop)
    return;
  theAcceptTimer = std::make_unique<cf::RunLoopTimer>(
      theRunLoop, theRunLoop->Now() + kAcceptBackoff, cf::Duration::zero(),
      [this] { resumeAccepting(); });
  theAcceptTimer->Add(theRunLoopModes);
}

// The timer is released first, because backOffAccepting() starts no new one while it exists; a
// repeated failure could otherwise end the retries.
void TembrelMac::resumeAccepting() {
  theAcceptTimer.reset();
  for (cf::Socket* sock : {theSocket4.get(), theSocket6.get()}) {
    if (sock)
      sock->ResumeAccepting();
  }
}

// Creates and attaches the streams, asks the delegate, and only then opens them, so a refused
// connection never carries data. kDidStart comes last: until it is set close() is silent, and a
// connection that fails here produces no disconnect callback. The errors are deleted because no
// caller is there to receive them.
void TembrelMac::startAcceptedSocket(int fd) {
  Error* error = nullptr;
  if (!createStreamsFromSocket(fd, &error) || !attachStreamsToRunLoop(&error)) {
    delete error;
    close();
    return;
  }
  const std::weak_ptr<bool> alive = Alive();
  // A missing delegate counts as a refusal. The delegate may also delete the socket instead of
  // answering, so the token is checked on both outcomes.
  if (!hasDelegate() || !notifyWillConnect()) {
    if (alive.expired())
      return;
    LOG(INFO) << "Delegate aborts connection";
    close();
    return;
  }
  if (alive.expired())
    return;
  if (!openStreams(&error)) {
    delete error;
    close();
    return;
  }
  theFlags |= kDidStart;
}

bool TembrelMac::createStreamsFromSocket(int fd, Error** error) {
  // Messages are small and paced (20 ms sound packets, one picture in
  // flight): sending each at once matters more than coalescing them.
  const int no_delay = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &no_delay, sizeof(no_delay));
  cf::StreamPair pair = cf::CreateStreamPairWithSocket(fd);
  if (!pair.read || !pair.write) {
    Error* failure = getSocketError();
    LOG(ERROR) << Name() << " couldn't create streams from accepted socket. "
               << failure->description;
    Store(error, failure);
    return false;
  }
  theReadStream = std::move(pair.read);
  theWriteStream = std::move(pair.write);
  return true;
}

// The clients are set before scheduling, so that no event finds a stream without a handler. They
// capture this, so unscheduleStreams() has to clear them before the socket goes away.
bool TembrelMac::attachStreamsToRunLoop(Error**) {
  theRunLoop = cf::RunLoop::Current();
  theReadStream->SetClient(kReadStreamEvents, [this](cf::StreamEvent event) {
    doReadStreamEvent(event);
  });
  theWriteStream->SetClient(kWriteStreamEvents, [this](cf::StreamEvent event) {
    doWriteStreamEvent(event);
  });
  theReadStream->Schedule(theRunLoop, theRunLoopModes);
  theWriteStream->Schedule(theRunLoop, theRunLoopModes);
  return true;
}

// Leaving the modes and clearing the client together ensure that no stream event reaches this
// socket afterwards. Either stream may be null, as close() also runs on sockets that never had
// any.
void TembrelMac::unscheduleStreams() {
  for (cf::Stream* stream : {static_cast<cf::Stream*>(theReadStream.get()),
                             static_cast<cf::Stream*>(theWriteStream.get())}) {
    if (stream) {
      stream->Unschedule(theRunLoopModes);
      stream->SetClient(0, nullptr);
    }
  }
}

bool TembrelMac::openStreams(Error** error) {
  if (!theReadStream->Open()) {
    LOG(ERROR) << Name() << " couldn't open read stream.";
    Store(error, streamError());
    return false;
  }
  if (!theWriteStream->Open()) {
    LOG(ERROR) << Name() << " couldn't open write stream.";
    Store(error, streamError());
    return false;
  }
  return true;
}

bool TembrelMac::connectToAddress(const cf::SocketAddress& address,
                                  Error** error) {
  return connectToAddress(address, -1, error);
}

// Returns true once the attempt has begun, not when it has succeeded; the outcome arrives in
// doSocketOpen(). A failure during the call is reported only through the return value and error,
// because kDidStart is still unset when close() runs.
bool TembrelMac::connectToAddress(const cf::SocketAddress& address,
                                  double timeout,
                                  Error** error) {
  checkCanStart("connect");
  Error* failure = nullptr;
  const int family = address.family();
  if (family == AF_INET || family == AF_INET6) {
    (family == AF_INET ? theSocket4 : theSocket6) = cf::Socket::Create(
        cf::RunLoop::Current(), family, cf::Socket::Kind::kConnect,
        [this](int code) { doSocketOpen(socket(), code); });
  }
  if (!socket()) {
    failure = getSocketError();
  } else {
    attachSocketsToRunLoop();
    const std::weak_ptr<bool> alive = Alive();
    const bool refused = hasDelegate() && !notifyWillConnect();
    if (alive.expired())
      return false;
    // A refusal by the delegate gives "Connection canceled", which lets the caller tell it from a
    // socket failure.
    if (refused) {
      failure = getAbortError();
    } else if (socket()->Connect(address) != 0) {
      failure = getSocketError();
    }
  }
  if (failure) {
    close();
    Store(error, failure);
    return false;
  }
  startConnectTimer(timeout);
  theFlags |= kDidStart;
  return true;
}

// Negative means no limit and 0 is due at once. The timer runs until both streams are open, so the
// limit covers more than the TCP connect itself.
void TembrelMac::startConnectTimer(double timeout) {
  if (timeout < 0)
    return;
  theConnectTimer = std::make_unique<cf::RunLoopTimer>(
      theRunLoop, theRunLoop->Now() + cf::Seconds(timeout),
      cf::Duration::zero(), [this] { doConnectTimeout(); });
  // It joins the common modes rather than theRunLoopModes, and so setRunLoopModes() does not need
  // to move it.
  theConnectTimer->Add({cf::kCommonModes});
}

// Turns a connected socket into a pair of streams. The results -1 and -2 become a general socket
// error; any other non-zero value is kept as the code of a connect error.
void TembrelMac::doSocketOpen(cf::Socket* sock, int code) {
  CHECK((sock == theSocket4.get()) || (sock == theSocket6.get()));
  if (code == -1 || code == -2) {
    closeWithError(getSocketError());
    return;
  }
  if (code != 0) {
    closeWithError(getConnectErrorWithCode(static_cast<unsigned int>(code)));
    return;
  }
  // The descriptor is released before the sockets are reset, so that dropping them leaves it open
  // for the streams. doStreamOpen() sets theSocket4 or theSocket6 again later.
  const int fd = socket()->ReleaseNative();
  theSocket4.reset();
  theSocket6.reset();
  Error* error = nullptr;
  if (!createStreamsFromSocket(fd, &error) || !attachStreamsToRunLoop(&error) ||
      !openStreams(&error)) {
    closeWithError(error);
  }
}

void TembrelMac::doConnectTimeout() {
  theConnectTimer.reset();
  closeWithError(getConnectTimeoutError());
}

// Called for each stream's open event, but only the second call passes the test, whichever stream
// opens first. From there accepted and outgoing connections follow the same path: find the socket
// behind the streams, tell the delegate, start the queued operations.
void TembrelMac::doStreamOpen() {
  if ((theFlags & (kReadStreamOpened | kWriteStreamOpened)) !=
      (kReadStreamOpened | kWriteStreamOpened))
    return;
  Error* error = nullptr;
  const int fd = theReadStream->native_socket();
  if (fd < 0) {
    error = streamError();
    if (!error)
      error = getSocketError();
  } else {
    // The wrapper gives the host and port getters a socket to ask again. The peer's family decides
    // which of the two members holds it.
    std::unique_ptr<cf::Socket> wrapper = cf::Socket::Wrap(fd);
    std::optional<cf::SocketAddress> peer =
        wrapper ? wrapper->PeerAddress() : std::nullopt;
    if (!wrapper) {
      error = getSocketError();
    } else if (!peer) {
      LOG(ERROR) << "Tembrel couldn't determine IP version of socket";
      error = getSocketError();
    } else {
      (peer->family() == AF_INET ? theSocket4 : theSocket6) =
          std::move(wrapper);
    }
  }
  if (error) {
    LOG(ERROR) << Name() << " couldn't get socket from streams, "
               << error->description << ". Disconnecting.";
    closeWithError(error);
    return;
  }
  theConnectTimer.reset();
  if (hasDelegate()) {
    const std::weak_ptr<bool> alive = Alive();
    notifyDidConnect(RemoteHost(), RemotePort());
    if (alive.expired())
      return;
  }
  // An operation requested before the socket had a run loop was queued without a wake-up, for
  // example from the accept callback. This serves it.
  dequeueBoth();
}

void TembrelMac::dequeueBoth() {
  // Either may end the connection, and the delegate may delete the socket
  // as it hears of that.
  const std::weak_ptr<bool> alive = Alive();
  maybeDequeueRead();
  if (!alive.expired())
    maybeDequeueWrite();
}

void TembrelMac::doReadStreamEvent(cf::StreamEvent event) {
  CHECK(theReadStream != NULL);
  if (!theReadStream)
    return;
  switch (event) {
    case cf::kStreamOpenCompleted:
      theFlags |= kReadStreamOpened;
      doStreamOpen();
      break;
    case cf::kStreamHasBytesAvailable:
      // The report is remembered even if no read is current, so a later read knows that bytes are
      // waiting.
      theFlags |= kSocketHasBytesAvailable;
      if ((theFlags & kStartingReadTLS) && (theFlags & kStartingWriteTLS))
        onTLSHandshakeSuccessful();
      else if (!(theFlags & kStartingReadTLS))
        doBytesAvailable();
      break;
    // At an orderly end the stream's status is not an error, so ErrorOf() gives null, and that is
    // how the delegate recognises a normal close.
    case cf::kStreamErrorOccurred:
    case cf::kStreamEndEncountered:
      closeWithError(ErrorOf(*theReadStream));
      break;
    default:
      LOG(WARNING) << Name()
                   << " received unexpected CFReadStream callback, "
                      "CFStreamEventType "
                   << event << ".";
  }
}

void TembrelMac::doWriteStreamEvent(cf::StreamEvent event) {
  CHECK(theWriteStream != NULL);
  if (!theWriteStream)
    return;
  switch (event) {
    case cf::kStreamOpenCompleted:
      theFlags |= kWriteStreamOpened;
      doStreamOpen();
      break;
    case cf::kStreamCanAcceptBytes:
      theFlags |= kSocketCanAcceptBytes;
      if ((theFlags & kStartingReadTLS) && (theFlags & kStartingWriteTLS))
        onTLSHandshakeSuccessful();
      else if (!(theFlags & kStartingWriteTLS))
        doSendBytes();
      break;
    case cf::kStreamErrorOccurred:
    case cf::kStreamEndEncountered:
      closeWithError(ErrorOf(*theWriteStream));
      break;
    default:
      LOG(WARNING) << Name()
                   << " received unexpected CFWriteStream callback, "
                      "CFStreamEventType "
                   << event << ".";
  }
}

// The read stream's error takes precedence. The result is null if neither stream reports one, and
// otherwise a new record the caller owns.
Error* TembrelMac::streamError() const {
  if (theReadStream) {
    if (Error* error = ErrorOf(*theReadStream))
      return error;
  }
  return theWriteStream ? ErrorOf(*theWriteStream) : nullptr;
}

// Run-loop modes.

bool TembrelMac::leaveRunLoop() {
  theReadDequeueSource.reset();
  theWriteDequeueSource.reset();
  theDisconnectSource.reset();
  // The flags must go along with the sources. Left set, they would make the schedule methods
  // believe a wake-up was pending, and queued operations would stall.
  theFlags &=
      ~(kDequeueReadScheduled | kDequeueWriteScheduled | kDisconnectScheduled);
  const bool streams = theReadStream && theWriteStream;
  if (streams)
    unscheduleStreams();
  for (cf::Socket* sock : {theSocket4.get(), theSocket6.get()}) {
    if (sock)
      sock->Remove(theRunLoopModes);
  }
  return streams;
}

// Takes everything out of the old modes and puts it into the new ones, in that order, since
// removal needs the old list. An empty list is refused because a socket in no mode would never be
// served.
bool TembrelMac::setRunLoopModes(const cf::ModeList& modes) {
  CHECK((theRunLoop == NULL) || (theRunLoop == cf::RunLoop::Current()))
      << "setRunLoopModes must be called from within the current RunLoop!";
  if (modes.empty())
    return false;
  // Nothing to move; leaving and rejoining would serve a queued read or
  // write inside this call.
  if (modes == theRunLoopModes)
    return true;
  const bool streams = leaveRunLoop();
  for (cf::RunLoopTimer* timer :
       {theReadTimer.get(), theWriteTimer.get(), theAcceptTimer.get()}) {
    if (timer)
      timer->Remove(theRunLoopModes);
  }
  theRunLoopModes = modes;
  for (cf::RunLoopTimer* timer :
       {theReadTimer.get(), theWriteTimer.get(), theAcceptTimer.get()}) {
    if (timer)
      timer->Add(theRunLoopModes);
  }
  for (cf::Socket* sock : {theSocket4.get(), theSocket6.get()}) {
    if (sock)
      sock->Add(theRunLoopModes);
  }
  if (streams && !attachStreamsToRunLoop(nullptr))
    return false;
  const std::weak_ptr<bool> alive = Alive();
  // leaveRunLoop() threw away any pending wake-ups, so the queues are tried directly and a due
  // disconnect is scheduled anew.
  dequeueBoth();
  if (!alive.expired())
    maybeScheduleDisconnect();
  return true;
}

// Reading.

void TembrelMac::scheduleDequeueRead() {
  // One wake-up is enough for several requests. Without a run loop the request just stays queued
  // until doStreamOpen(). Going through the loop also means that the requesting call returns
  // before any callback for it.
  if ((theFlags & kDequeueReadScheduled) || !theRunLoop)
    return;
  theFlags |= kDequeueReadScheduled;
  theReadDequeueSource = std::make_unique<cf::RunLoopSource>(
      theRunLoop, [this] { maybeDequeueRead(); });
  theReadDequeueSource->Add(theRunLoopModes);
  theReadDequeueSource->Signal();
}

void TembrelMac::scheduleDequeueWrite() {
  if ((theFlags & kDequeueWriteScheduled) || !theRunLoop)
    return;
  theFlags |= kDequeueWriteScheduled;
  theWriteDequeueSource = std::make_unique<cf::RunLoopSource>(
      theRunLoop, [this] { maybeDequeueWrite(); });
  theWriteDequeueSource->Add(theRunLoopModes);
  theWriteDequeueSource->Signal();
}

// Makes the front read current if none is. It is called by the wake-up source and also directly,
// so it first withdraws any wake-up still pending.
void TembrelMac::maybeDequeueRead() {
  if (theFlags & kDequeueReadScheduled) {
    theFlags &= ~kDequeueReadScheduled;
    theReadDequeueSource.reset();
  }
  if (theCurrentRead || !theReadStream)
    return;
  if (!theReadQueue.empty()) {
    theCurrentRead = std::move(theReadQueue.front());
    theReadQueue.pop_front();
    // A TLS packet halts this queue until the write queue reaches its own; maybeStartTLS() acts
    // only when both have arrived, so earlier plain data is finished first.
    if (theCurrentRead->tlsSettings) {
      theFlags |= kStartingReadTLS;
      maybeStartTLS();
      return;
    }
    // The timer starts before the attempt to read: waiting bytes may complete the read right here,
    // and completing it has to find the timer to stop it.
    if (theCurrentRead->timeout >= 0)
      startReadTimeout(theCurrentRead->timeout);
    doBytesAvailable();
  } else if ((theFlags & kDisconnectAfterReads) &&
             (!(theFlags & kDisconnectAfterWrites) ||
              (theWriteQueue.empty() && !theCurrentWrite))) {
    // Nothing is left to read, and if writes were to finish too they have. The delegate may delete
    // the socket in response, so nothing may follow this call.
    Disconnect();
  }
}

// Mirrors maybeDequeueRead(). If both kinds of operation were to finish first, whichever queue
// empties last does the disconnecting.
void TembrelMac::maybeDequeueWrite() {
  if (theFlags & kDequeueWriteScheduled) {
    theFlags &= ~kDequeueWriteScheduled;
    theWriteDequeueSource.reset();
  }
  if (theCurrentWrite || !theWriteStream)
    return;
  if (!theWriteQueue.empty()) {
    theCurrentWrite = std::move(theWriteQueue.front());
    theWriteQueue.pop_front();
    if (theCurrentWrite->tlsSettings) {
      theFlags |= kStartingWriteTLS;
      maybeStartTLS();
      return;
    }
    if (theCurrentWrite->timeout >= 0)
      startWriteTimeout(theCurrentWrite->timeout);
    doSendBytes();
  } else if ((theFlags & kDisconnectAfterWrites) &&
             (!(theFlags & kDisconnectAfterReads) ||
              (theReadQueue.empty() && !theCurrentRead))) {
    Disconnect();
  }
}

// Serves bytes kept from an earlier read before touching the stream, or data would be delivered
// out of order. The two are not mixed: with 3 bytes held and 10 wanted it returns 3, and the
// caller's loop comes back for more.
long TembrelMac::readIntoBuffer(signed char* buffer, size_t length) {
  if (!partialReadBuffer.empty()) {
    const size_t n = std::min(length, partialReadBuffer.size());
    std::memcpy(buffer, partialReadBuffer.data(), n);
    partialReadBuffer.erase(partialReadBuffer.begin(),
                            partialReadBuffer.begin() + n);
    return static_cast<long>(n);
  }
  // One report covers one read; after it doBytesAvailable() has to ask the stream itself whether
  // more is there.
  theFlags &= ~kSocketHasBytesAvailable;
  return theReadStream->Read(buffer, length);
}

// Finds how much may be read without passing the end of the terminator. For CR LF CR LF with CR LF
// at the end of the buffer, j = 3 fails, j = 2 matches, and 4 - 2 = 2 bytes are wanted. With no
// partial match the full 4 can be read, as the terminator cannot end sooner.
size_t TembrelMac::readLengthForTerm() const {
  CHECK(!theCurrentRead->term.empty())
      << "Searching for term in data when there is no term.";
  const ReadPacket& read = *theCurrentRead;
  const size_t term_length = read.term.size();
  size_t length = term_length;
  if (term_length > 1) {
    // The terminator's start may already be at the end of the buffer.
    for (size_t j = std::min<size_t>(term_length - 1, read.bytesDone); j > 0;
         --j) {
      if (std::memcmp(read.buffer.data() + read.bytesDone - j, read.term.data(),
                      j) == 0) {
        length = term_length - j;
        break;
      }
    }
    if (read.maxLength > 0) {
      length = std::min(length,
                        static_cast<size_t>(read.maxLength) - read.bytesDone);
    }
  }
  return length;
}

// Returns how many bytes follow the terminator, or -1 if it is not there. With 10 bytes done, 6 of
// them new, and a 2-byte terminator, the search starts at 10 - 6 - 2 + 1 = 3, one byte before the
// new ones. A match at 5 returns 10 - 5 - 2 = 3.
long TembrelMac::searchForTermAfterPreBuffering(size_t just_read) const {
  CHECK(!theCurrentRead->term.empty())
      << "Searching for term in data when there is no term.";
  const ReadPacket& read = *theCurrentRead;
  const long done = static_cast<long>(read.bytesDone);
  const long term_length = static_cast<long>(read.term.size());
  // A terminator that began in an earlier pass is found too.
  for (long i =
           std::max(0L, done - static_cast<long>(just_read) - term_length + 1);
       i + term_length <= done; ++i) {
    if (std::memcmp(read.buffer.data() + i, read.term.data(), term_length) == 0)
      return done - i - term_length;
  }
  return -1;
}

// Moves bytes into the current read until it is complete, too long, failed or out of data. The
// outcomes are only noted in the loop and acted on after it, because completing or closing calls
// the delegate, which may delete the socket.
void TembrelMac::doBytesAvailable() {
  if (!theCurrentRead || !theReadStream)
    return;
  ReadPacket* read = theCurrentRead.get();
  const bool has_term = !read->term.empty();
  size_t total_read = 0;
  bool done = false;
  bool maxed_out = false;
  bool stream_error = false;
  // A pass stops at the bound and gives the run loop back; the stream tells
  // of the bytes left on a later pass.
  while (!done && !maxed_out && total_read < kMaxReadPerPass &&
         ((theFlags & kSocketHasBytesAvailable) || !partialReadBuffer.empty() ||
          theReadStream->HasBytesAvailable())) {
    bool prebuffered = false;
    if (read->readAllAvailableData) {
      // The chunk shrinks near the bound, so a pass never takes more than kMaxReadPerPass. The
      // surplus space is trimmed when the read completes.
      read->buffer.resize(
          read->bytesDone +
          std::min(kReadChunkSize, kMaxReadPerPass - total_read));
    } else if (has_term) {
      size_t length;
      // Reads ahead in a large chunk only while nothing is held back, so that overflow has an
      // empty buffer to go to. Otherwise it reads just as much as the terminator may still need.
      if (partialReadBuffer.empty() && (theFlags & kEnablePreBuffering)) {
        length = read->maxLength > 0
                     ? std::min(kReadChunkSize,
                                static_cast<size_t>(read->maxLength) -
                                    read->bytesDone)
                     : kReadChunkSize;
        prebuffered = true;
      } else {
        length = readLengthForTerm();
      }
      read->buffer.resize(read->bytesDone + length);
    }
    const long n = readIntoBuffer(read->buffer.data() + read->bytesDone,
                                  read->buffer.size() - read->bytesDone);
    if (n < 0) {
      stream_error = true;
      break;
    }
    read->bytesDone += static_cast<uint64_t>(n);
    total_read += static_cast<size_t>(n);
    if (!has_term) {
      done =
          !read->readAllAvailableData && read->bytesDone == read->buffer.size();
    } else if (prebuffered) {
      const long overflow = searchForTermAfterPreBuffering(n);
      if (overflow >= 0) {
        const auto end = read->buffer.begin() + read->bytesDone;
        // What came after the terminator belongs to the next read; it is kept here and taken off
        // this read's count.
        partialReadBuffer.insert(partialReadBuffer.end(), end - overflow, end);
        read->bytesDone -= static_cast<uint64_t>(overflow);
        done = true;
      }
    } else {
      const size_t term_length = read->term.size();
      done = read->bytesDone >= term_length &&
             std::memcmp(read->buffer.data() + read->bytesDone - term_length,
                         read->term.data(), term_length) == 0;
    }
    // Finding the terminator wins over the limit: with maxLength 100, one that ends exactly at
    // byte 100 completes the read, while 100 bytes without it close the connection.
    if (has_term && !done && read->maxLength >= 0 &&
        read->bytesDone >= static_cast<uint64_t>(read->maxLength))
      maxed_out = true;
    // A read that moved nothing waits for the stream's next report.
    if (n == 0)
      break;
  }
  const std::weak_ptr<bool> alive = Alive();
  // Data is delivered before an error is acted on, so bytes that arrived ahead of a failure are
  // not lost. A read of all available data never sets done; having any bytes is enough.
  if ((read->readAllAvailableData && read->bytesDone > 0) || done) {
    completeCurrentRead();
    if (alive.expired())
      return;
    if (!stream_error)
      scheduleDequeueRead();
  } else if (total_read > 0 && hasDelegate()) {
    notifyDidReadPartial(total_read, read->tag);
    if (alive.expired())
      return;
  }
  if (stream_error)
    closeWithError(streamError());
  else if (maxed_out)
    closeWithError(getReadMaxedOutError());
}

void TembrelMac::completeCurrentRead() {
  CHECK(theCurrentRead)
      << "Trying to complete current read when there is no current read.";
  if (!theCurrentRead)
    return;
  // The packet leaves the socket before the callback, so nothing the
  // delegate does can free the buffer it is reading.
  std::unique_ptr<ReadPacket> read = std::move(theCurrentRead);
  // The buffer may have been grown beyond what arrived; the delegate must see only the bytes
  // received.
  read->buffer.resize(read->bytesDone);
  if (hasDelegate()) {
    const std::weak_ptr<bool> alive = Alive();
    notifyDidRead(read->buffer, read->tag);
    if (alive.expired())
      return;
  }
  // If the callback has already made another read current, the timer is left alone.
  if (!theCurrentRead)
    endReadTimeout();
}

// Drops the current read without telling the delegate. The timer goes too, since
// startReadTimeout() insists that none exists.
void TembrelMac::endCurrentRead() {
  CHECK(theCurrentRead)
      << "Trying to end current read when there is no current read.";
  endReadTimeout();
  theCurrentRead.reset();
}

// Writing.

void TembrelMac::doSendBytes() {
  if (!theCurrentWrite || !theWriteStream)
    return;
  // Writes the current packet piece by piece until it is all sent or the stream has no room.
  // bytesDone stays in the packet, so the next can-accept event resumes where this call stopped.
  WritePacket* write = theCurrentWrite.get();
  size_t written = 0;
  const int fd = theWriteStream->native_socket();
  // True if more than one write is needed: 10000 bytes go out as 4096, 4096 and 1808, while 4096
  // fit in one and need no cork.
  const bool corked = write->buffer.size() - write->bytesDone > kWriteChunkSize;
  if (corked)
    SetCorked(fd, true);
  while (write->bytesDone < write->buffer.size()) {
    const bool room =
        (theFlags & kSocketCanAcceptBytes) || theWriteStream->CanAcceptBytes();
    const size_t length = std::min<size_t>(
        write->buffer.size() - write->bytesDone, kWriteChunkSize);
    const long n = room ? theWriteStream->Write(
                              write->buffer.data() + write->bytesDone, length)
                        : 0;
    // The event's report is good for one write; later rounds ask the stream.
    theFlags &= ~kSocketCanAcceptBytes;
    if (n < 0) {
      closeWithError(streamError());
      return;
    }
    // No room: what is written goes out, and the rest waits for the
    // stream's next can-accept report.
    if (n == 0) {
      if (corked)
        SetCorked(fd, false);
      if (hasDelegate())
        notifyDidWritePartial(written, write->tag);
      return;
    }
    write->bytesDone += static_cast<uint64_t>(n);
    written += static_cast<size_t>(n);
  }
  // Uncorking releases the last, partly filled segment, which the kernel might otherwise hold back
  // for a while.
  if (corked)
    SetCorked(fd, false);
  completeCurrentWrite();
}

void TembrelMac::completeCurrentWrite() {
  CHECK(theCurrentWrite)
      << "Trying to complete current write when there is no current write.";
  if (!theCurrentWrite)
    return;
  if (hasDelegate()) {
    const std::weak_ptr<bool> alive = Alive();
    notifyDidWrite(theCurrentWrite->tag);
    if (alive.expired())
      return;
  }
  // The delegate may have disconnected in the callback, which already removed the packet and its
  // timer.
  if (theCurrentWrite)
    endCurrentWrite();
  scheduleDequeueWrite();
}

void TembrelMac::endCurrentWrite() {
  CHECK(theCurrentWrite)
      << "Trying to complete current write when there is no current write.";
  endWriteTimeout();
  theCurrentWrite.reset();
}

// Time-outs.

void TembrelMac::startReadTimeout(double seconds) {
  // There is a single timer for reads, as only one read is current at a time. Replacing it
  // silently would lose the earlier limit, so the old one must be ended first.
  CHECK(theReadTimer == NULL)
      << "Trying to start read timeout while one already exists. Stop it "
         "first";
  theReadTimer = std::make_unique<cf::RunLoopTimer>(
      theRunLoop, theRunLoop->Now() + cf::Seconds(seconds),
      cf::Duration::zero(), [this] { doReadTimeout(); });
  theReadTimer->Add(theRunLoopModes);
}

void TembrelMac::startWriteTimeout(double seconds) {
  CHECK(theWriteTimer == NULL)
      << "Trying to start write timeout while one already exists. Stop it "
         "first";
  theWriteTimer = std::make_unique<cf::RunLoopTimer>(
      theRunLoop, theRunLoop->Now() + cf::Seconds(seconds),
      cf::Duration::zero(), [this] { doWriteTimeout(); });
  theWriteTimer->Add(theRunLoopModes);
}

void TembrelMac::endReadTimeout() {
  theReadTimer.reset();
}

void TembrelMac::endWriteTimeout() {
  theWriteTimer.reset();
}

void TembrelMac::doReadTimeout() {
  if (!theCurrentRead)
    return;
  // With nobody to ask, the read is given up and the next one gets its turn; the connection stays
  // open.
  if (!hasDelegate()) {
    endCurrentRead();
    scheduleDequeueRead();
    return;
  }
  const std::weak_ptr<bool> alive = Alive();
  const double answer = askShouldTimeoutRead(
      theCurrentRead->tag, theCurrentRead->timeout, theCurrentRead->bytesDone);
  if (alive.expired() || !theCurrentRead)
    return;
  if (answer > 0) {
    // timeout grows to the total allowed so far and is what the delegate hears as elapsed. A
    // 10-second read extended by 500 gets a 500-second timer, and the next question reports 510.
    theCurrentRead->timeout += answer;
    endReadTimeout();
    startReadTimeout(answer);
  } else if (answer == 0) {
    endCurrentRead();
    scheduleDequeueRead();
  } else {
    closeWithError(getReadTimeoutError());
  }
}

// Works like doReadTimeout(), asking about the current write. The callback may delete the socket
// or end the write, so both are checked before the answer is used.
void TembrelMac::doWriteTimeout() {
  if (!theCurrentWrite)
    return;
  if (!hasDelegate()) {
    endCurrentWrite();
    scheduleDequeueWrite();
    return;
  }
  const std::weak_ptr<bool> alive = Alive();
  const double answer =
      askShouldTimeoutWrite(theCurrentWrite->tag, theCurrentWrite->timeout,
                            theCurrentWrite->bytesDone);
  if (alive.expired() || !theCurrentWrite)
    return;
  if (answer > 0) {
    theCurrentWrite->timeout += answer;
    endWriteTimeout();
    startWriteTimeout(answer);
  } else if (answer == 0) {
    // What was written stays sent; the next write follows it.
    endCurrentWrite();
    scheduleDequeueWrite();
  } else {
    closeWithError(getWriteTimeoutError());
  }
}

// Disconnecting after I/O, progress, unread data.

void TembrelMac::maybeScheduleDisconnect() {
  // Schedules a disconnect only if one was requested, everything it waits for is finished, and
  // none is scheduled already. If operations remain, the dequeue methods disconnect once they run
  // out, so returning here loses nothing.
  const bool reads_pending = !theReadQueue.empty() || theCurrentRead;
  const bool writes_pending = !theWriteQueue.empty() || theCurrentWrite;
  if (((theFlags & kDisconnectAfterReads) && reads_pending) ||
      ((theFlags & kDisconnectAfterWrites) && writes_pending) ||
      !(theFlags & (kDisconnectAfterReads | kDisconnectAfterWrites)) ||
      (theFlags & kDisconnectScheduled) || !theRunLoop)
    return;
  theFlags |= kDisconnectScheduled;
  theDisconnectSource =
      std::make_unique<cf::RunLoopSource>(theRunLoop, [this] { Disconnect(); });
  theDisconnectSource->Add(theRunLoopModes);
  theDisconnectSource->Signal();
}

void TembrelMac::maybeStartTLS() {
  if (!(theFlags & kStartingReadTLS) || !(theFlags & kStartingWriteTLS))
    return;
  // Both flags are set only while the two TLS packets are current, so the read packet is there,
  // and its settings serve both streams.
  const cf::SSLSettings& settings = *theCurrentRead->tlsSettings;
  if (!theReadStream->SetSSLSettings(settings) ||
      !theWriteStream->SetSSLSettings(settings))
    closeWithError(getSocketError());
}

void TembrelMac::onTLSHandshakeSuccessful() {
  // The first stream event with both flags set is taken as the end of the handshake. They are
  // cleared before the callback so that later events count as ordinary data.
  theFlags &= ~(kStartingReadTLS | kStartingWriteTLS);
  if (hasDelegate()) {
    const std::weak_ptr<bool> alive = Alive();
    notifyDidSecure();
    if (alive.expired())
      return;
  }
  if (theCurrentRead)
    endCurrentRead();
  if (theCurrentWrite)
    endCurrentWrite();
  scheduleDequeueRead();
  scheduleDequeueWrite();
}

// Gives NaN when no ordinary read is current. Only a read of fixed length has a known total: 50 of
// 200 bytes gives 0.25. For the others total is 0, and one with no bytes yet divides 0 by 0, which
// is turned into 1. The out-pointers may be null, and are left untouched in the NaN case.
float TembrelMac::progressOfReadReturningTag(long* tag,
                                             long* done,
                                             long* total) const {
  if (!theCurrentRead || theCurrentRead->tlsSettings)
    return std::numeric_limits<float>::quiet_NaN();
  const bool fixed_length =
      !theCurrentRead->readAllAvailableData && theCurrentRead->term.empty();
  const long length =
      fixed_length ? static_cast<long>(theCurrentRead->buffer.size()) : 0;
  if (tag)
    *tag = theCurrentRead->tag;
  if (done)
    *done = static_cast<long>(theCurrentRead->bytesDone);
  if (total)
    *total = length;
  const float ratio = static_cast<float>(theCurrentRead->bytesDone) /
                      static_cast<float>(length);
  return std::isnan(ratio) ? 1.0f : ratio;
}

float TembrelMac::progressOfWriteReturningTag(long* tag,
                                              long* done,
                                              long* total) const {
  if (!theCurrentWrite || theCurrentWrite->tlsSettings)
    return std::numeric_limits<float>::quiet_NaN();
  if (tag)
    *tag = theCurrentWrite->tag;
  if (done)
    *done = static_cast<long>(theCurrentWrite->bytesDone);
  if (total)
    *total = static_cast<long>(theCurrentWrite->buffer.size());
  // The public write methods turn away empty data, so the packets they queue never divide by zero.
  return static_cast<float>(theCurrentWrite->bytesDone) /
         static_cast<float>(theCurrentWrite->buffer.size());
}

// Works only during onSocketWillDisconnectWithError: before closeWithError() the flag is unset,
// and after close() the bytes are gone. It drains the stream behind the bytes already held and
// returns a copy, so a second call gives them again.
std::vector<signed char> TembrelMac::unreadData() {
  if (!(theFlags & kClosingWithError) || !theReadStream)
    return {};
  while (theReadStream->HasBytesAvailable()) {
    const size_t held = partialReadBuffer.size();
    // Makes room first and cuts back afterwards: 10 bytes held grow to 266, and a read of 40
    // leaves 50. A failed read counts as 0.
    partialReadBuffer.resize(held + kReadChunkSize);
    const long n =
        theReadStream->Read(partialReadBuffer.data() + held, kReadChunkSize);
    partialReadBuffer.resize(held + static_cast<size_t>(std::max(n, 0L)));
    if (n <= 0)
      break;
  }
  return partialReadBuffer;
}

// Bytes of the unfinished read arrived before those held back, so they go in front. This has to
// happen before emptyQueues(), which frees the packet holding them.
void TembrelMac::recoverUnreadData() {
  if (theCurrentRead && theCurrentRead->bytesDone > 0) {
    partialReadBuffer.insert(
        partialReadBuffer.begin(), theCurrentRead->buffer.begin(),
        theCurrentRead->buffer.begin() + theCurrentRead->bytesDone);
  }
  emptyQueues();
}

// Drops every operation without a callback, so a delegate learns of them only through the
// disconnect. The wake-ups and their flags go as well.
void TembrelMac::emptyQueues() {
  if (theCurrentRead)
    endCurrentRead();
  if (theCurrentWrite)
    endCurrentWrite();
  theReadQueue.clear();
  theWriteQueue.clear();
  theReadDequeueSource.reset();
  theWriteDequeueSource.reset();
  theFlags &= ~(kDequeueReadScheduled | kDequeueWriteScheduled);
}

// Closing.

void TembrelMac::closeWithError(Error* error) {
  // The record lives for the delegate's call only, so that no receiver
  // along the bearers has to free it.
  const std::unique_ptr<Error> record(error);
  // Opens unreadData() to the delegate for the callback below; close() clears the flag again.
  theFlags |= kClosingWithError;
  // Before kDidStart the delegate never counted this as a running connection, so it is closed
  // without a word.
  if ((theFlags & kDidStart) && hasDelegate()) {
    recoverUnreadData();
    const std::weak_ptr<bool> alive = Alive();
    notifyWillDisconnect(error);
    if (alive.expired())
      return;
  }
  close();
}

// Releases everything and returns the socket to its initial state. It can run at any stage, even
// twice, since each step allows for members that are already gone.
void TembrelMac::close() {
  emptyQueues();
  partialReadBuffer.clear();
  theDisconnectSource.reset();
  theFlags &= ~kDisconnectScheduled;
  theConnectTimer.reset();
  theAcceptTimer.reset();
  endReadTimeout();
  endWriteTimeout();
  // The streams lose their handlers before they are closed, so closing them cannot call back into
  // a socket that is half torn down.
  unscheduleStreams();
  for (cf::Stream* stream : {static_cast<cf::Stream*>(theReadStream.get()),
                             static_cast<cf::Stream*>(theWriteStream.get())}) {
    if (stream)
      stream->Close();
  }
  theReadStream.reset();
  theWriteStream.reset();
  for (auto* sock : {&theSocket4, &theSocket6}) {
    if (*sock) {
      (*sock)->Remove(theRunLoopModes);
      (*sock)->Invalidate();
      sock->reset();
    }
  }
  // With no run loop the schedule methods do nothing, so a request made from the disconnect
  // callback starts no work on a closed socket.
  theRunLoop = nullptr;
  // The flag is saved and cleared before the callback. The delegate may delete the socket there,
  // and the destructor's own close() then finds it not started and does not report a second time.
  // For the same reason nothing may follow the callback.
  const bool started = theFlags & kDidStart;
  theFlags &= kEnablePreBuffering;
  if (started && hasDelegate())
    notifyDidDisconnect();
}

}  // namespace transport
