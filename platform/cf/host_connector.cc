/*
 * Resolves a host with a blocking getaddrinfo on a detached thread, posts the addresses to the
 * loop and tries them there one at a time. TryNext starts an attempt; OnAttempt reports its
 * descriptor or goes back to TryNext, with next_ marking the place in the list. The lock and flag
 * shared through Lookup keep the thread and its posted task off a destroyed connector.
 */
#include "platform/cf/host_connector.h"

#include <netdb.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/cf/run_loop.h"

namespace cf {

namespace {

std::function<void()>& ResolveHook() {
  static std::function<void()> hook;
  return hook;
}

}  // namespace

void HostConnector::SetResolveHookForTesting(std::function<void()> hook) {
  ResolveHook() = std::move(hook);
}

HostConnector::HostConnector(RunLoop* loop,
                             const std::string& host,
                             uint16_t port,
                             Callback done)
    : loop_(loop), done_(std::move(done)) {
  std::shared_ptr<Lookup> lookup = lookup_;
  // Copied on the caller's thread, so a later change of the hook does not reach this lookup.
  std::function<void()> hook = ResolveHook();
  // Detached: a lookup may take seconds, and an abandoned one must not hold
  // up the loop that drops it. It touches the loop only while the connector
  // is known to be alive, under the lookup's lock.
  std::thread([this, lookup, hook, loop, host, port] {
    if (hook)
      hook();
    addrinfo hints = {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* found = nullptr;
    const int code =
        getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
    std::vector<SocketAddress> addresses;
    for (const addrinfo* entry = found; entry; entry = entry->ai_next) {
      if (entry->ai_addrlen > sizeof(sockaddr_storage))
        continue;
      SocketAddress address;
      std::memcpy(&address.storage, entry->ai_addr, entry->ai_addrlen);
      address.length = entry->ai_addrlen;
      addresses.push_back(address);
    }
    if (found)
      freeaddrinfo(found);
    // Held across Post: the destructor needs the same lock, so the connector cannot go away
    // between the check and the post.
    std::lock_guard<std::mutex> hold(lookup->lock);
    if (lookup->abandoned)
      return;
    loop->Post([this, lookup, code, addresses] {
      // Checked again because the connector may have been destroyed after the post and before this
      // pass.
      if (!lookup->Abandoned())
        OnResolved(code, addresses);
    });
  }).detach();
}

HostConnector::~HostConnector() {
  std::lock_guard<std::mutex> hold(lookup_->lock);
  lookup_->abandoned = true;
}

bool HostConnector::Lookup::Abandoned() {
  std::lock_guard<std::mutex> hold(lock);
  return abandoned;
}

void HostConnector::OnResolved(int code,
                               const std::vector<SocketAddress>& addresses) {
  if (code != 0) {
    Report(-1, {kStreamErrorDomainNetDB, code});
    return;
  }
  addresses_ = addresses;
  TryNext();
}

void HostConnector::TryNext() {
  // next_ moves on before each attempt. If the first of two addresses is refused, next_ is already
  // 1 and the second is tried.
  while (next_ < addresses_.size()) {
    const SocketAddress& address = addresses_[next_++];
    attempt_ = Socket::Create(loop_, address.family(), Socket::Kind::kConnect,
                              [this](int code) { OnAttempt(code); });
    if (!attempt_) {
      last_error_ = errno;
      continue;
    }
    attempt_->Add({kCommonModes});
    const int code = attempt_->Connect(address);
    if (code == 0)
      return;
    last_error_ = code;
    attempt_.reset();
  }
  // An empty address list also ends here, with the initial ECONNREFUSED.
  Report(-1, {kStreamErrorDomainPOSIX, last_error_});
}

void HostConnector::OnAttempt(int code) {
  if (code == 0) {
    const int fd = attempt_->ReleaseNative();
    attempt_.reset();
    Report(fd, {});
    return;
  }
  last_error_ = code;
  attempt_.reset();
  TryNext();
}

void HostConnector::Report(int fd, StreamError error) {
  // Moved to a local because the callback may destroy the connector, and done_ with it, while it
  // runs.
  Callback done = std::move(done_);
  done(fd, error);
}

}  // namespace cf
