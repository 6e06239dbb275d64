// Browsing and resolving through the Avahi daemon on the main run loop.
// A search has a client of its own; the services it found share that
// client, so that one still being resolved outlives a stopped search.

#include <arpa/inet.h>
#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-common/error.h>
#include <netinet/in.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/logging.h"
#include "platform/cf/run_loop.h"
#include "platform/dnssd/avahi_poll.h"
#include "platform/dnssd/service_browser.h"

namespace dnssd {

namespace {

// Any family other than AF_INET6 is taken as IPv4.
AvahiProtocol ToAvahi(int family) {
  return family == AF_INET6 ? AVAHI_PROTO_INET6 : AVAHI_PROTO_INET;
}

int ToFamily(AvahiProtocol protocol) {
  return protocol == AVAHI_PROTO_INET6 ? AF_INET6 : AF_INET;
}

// The port arrives in host order and is swapped here, so 5000 (0x1388) is stored as the bytes 13
// 88. The address is already in network order and is copied as it is. The scope is set only for a
// positive interface, because the unspecified index is -1 and would turn into a huge unsigned
// number.
cf::SocketAddress ToSocketAddress(const AvahiAddress& address,
                                  AvahiIfIndex interface,
                                  uint16_t port) {
  cf::SocketAddress out;
  if (address.proto == AVAHI_PROTO_INET6) {
    auto* in6 = reinterpret_cast<sockaddr_in6*>(&out.storage);
    in6->sin6_family = AF_INET6;
    in6->sin6_port = htons(port);
    std::memcpy(&in6->sin6_addr, address.data.ipv6.address, 16);
    // A link-local address means nothing without its interface.
    if (IN6_IS_ADDR_LINKLOCAL(&in6->sin6_addr) && interface > 0)
      in6->sin6_scope_id = static_cast<uint32_t>(interface);
    out.length = sizeof(sockaddr_in6);
  } else {
    auto* in = reinterpret_cast<sockaddr_in*>(&out.storage);
    in->sin_family = AF_INET;
    in->sin_port = htons(port);
    in->sin_addr.s_addr = address.data.ipv4.address;
    out.length = sizeof(sockaddr_in);
  }
  return out;
}

// One client of the daemon; `on_failure` hears when it fails or the
// daemon goes away.
class Connection {
 public:
  Connection() : poll_(cf::RunLoop::Current()) {}
  // The client uses poll_, so it must go first; the destructor's body runs before the members are
  // destroyed.
  ~Connection() {
    if (client_)
      avahi_client_free(client_);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Call this once per object. Without the no-fail flag, creating the client fails when no daemon
  // is running, and the reason goes to error. Avahi may call OnState before avahi_client_new
  // returns; no failure handler is set by then, so a failure at this stage is told by the return
  // value alone.
  bool Open(std::string* error) {
    int code = 0;
    client_ = avahi_client_new(poll_.get(), static_cast<AvahiClientFlags>(0),
                               &Connection::OnState, this, &code);
    if (!client_)
      *error = avahi_strerror(code);
    return client_ != nullptr;
  }

  AvahiClient* client() const { return client_; }
  void set_on_failure(std::function<void(const std::string&)> on_failure) {
    on_failure_ = std::move(on_failure);
  }

 private:
  static void OnState(AvahiClient* client,
                      AvahiClientState state,
                      void* userdata) {
    // Uses the client passed in, since client_ is still null while avahi_client_new is running.
    auto* self = static_cast<Connection*>(userdata);
    if (state == AVAHI_CLIENT_FAILURE && self->on_failure_)
      self->on_failure_(avahi_strerror(avahi_client_errno(client)));
  }

  AvahiCfPoll poll_;
  AvahiClient* client_ = nullptr;
  std::function<void(const std::string&)> on_failure_;
};

// Looks up the addresses of one found service, with one resolver for each sighting of it. It
// shares ownership of the connection because its resolvers belong to that client; freeing the
// client first would free them too and leave dangling pointers here.
class AvahiBrowsedService : public BrowsedService {
 public:
  AvahiBrowsedService(NetService identity,
                      std::shared_ptr<Connection> connection)
      : BrowsedService(std::move(identity)),
        connection_(std::move(connection)) {}
  ~AvahiBrowsedService() override { FreeResolvers(); }

 private:
  // A service seen on two interfaces over both IPv4 and IPv6 has four sightings and gets four
  // resolvers. One that cannot be created is skipped, and the start fails only if none was. The
  // failure count is compared with the size of resolvers_, so the list must be empty on entry:
  // StopResolving comes between two starts.
  bool StartResolving() override {
    failures_ = 0;
    const NetService& service = netService();
    for (const Sighting& where : sightings()) {
      const AvahiProtocol protocol = ToAvahi(where.protocol);
      // The protocol is passed twice: first for the network to ask over, then for the family of
      // address wanted, so an IPv6 sighting asks for an IPv6 address.
      AvahiServiceResolver* resolver = avahi_service_resolver_new(
          connection_->client(), where.interface, protocol,
          service.name.c_str(), service.type.c_str(), service.domain.c_str(),
          protocol, static_cast<AvahiLookupFlags>(0),
          &AvahiBrowsedService::OnResolved, this);
      if (resolver)
        resolvers_.push_back(resolver);
    }
    return !resolvers_.empty();
  }

  void StopResolving() override { FreeResolvers(); }

  // Runs for each resolver's answer. With three resolvers, the first two failures pass silently
  // and the third is reported; a found address is passed on at once and does not touch the count.
  static void OnResolved(AvahiServiceResolver*,
                         AvahiIfIndex interface,
                         AvahiProtocol,
                         AvahiResolverEvent event,
                         const char*,
                         const char*,
                         const char*,
                         const char*,
                         const AvahiAddress* address,
                         uint16_t port,
                         AvahiStringList*,
                         AvahiLookupResultFlags,
                         void* userdata) {
    auto* self = static_cast<AvahiBrowsedService*>(userdata);
    if (event == AVAHI_RESOLVER_FOUND && address) {
      self->AddressResolved(port, ToSocketAddress(*address, interface, port));
      return;
    }
    // The resolve fails only when every sighting's lookup has.
    if (++self->failures_ == self->resolvers_.size()) {
      self->ResolveFailed(
          avahi_strerror(avahi_client_errno(self->connection_->client())));
    }
  }

  // The list is cleared so that a second call, such as the destructor's after StopResolving, frees
  // nothing twice.
  void FreeResolvers() {
    for (AvahiServiceResolver* resolver : resolvers_)
      avahi_service_resolver_free(resolver);
    resolvers_.clear();
  }

  const std::shared_ptr<Connection> connection_;
  std::vector<AvahiServiceResolver*> resolvers_;
  size_t failures_ = 0;
};

// Runs at most one search at a time, with a new connection for each. StartBrowsing opens the
// connection and then the browser on it; OnBrowse passes sightings to the base class, and Release
// undoes both steps.
class AvahiBrowser : public ServiceBrowser {
 public:
  ~AvahiBrowser() override { Release(); }

 private:
  bool StartBrowsing(const std::string& type,
                     const std::string& domain,
                     std::string* error) override {
    // Ends a search still running, so that a restart does not leak its browser.
    Release();
    connection_ = std::make_shared<Connection>();
    if (!connection_->Open(error)) {
      LOG(WARNING) << "DNS-SD: no Avahi daemon: " << *error;
      connection_.reset();
      return false;
    }
    // Set only after Open has succeeded, so a missing daemon is reported through the return value
    // and not also as a failed search. The handler holds a bare pointer to this object, which
    // Release must take back.
    connection_->set_on_failure(
        [this](const std::string& why) { BrowseFailed(why); });
    // Leaving interface and protocol open is what lets one service be sighted several times. An
    // empty domain becomes null, which asks for the daemon's default domain.
    browser_ = avahi_service_browser_new(
        connection_->client(), AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC,
        type.c_str(), domain.empty() ? nullptr : domain.c_str(),
        static_cast<AvahiLookupFlags>(0), &AvahiBrowser::OnBrowse, this);
    // The error text is fetched before Release, which gives up the client that holds it.
    if (!browser_) {
      *error = avahi_strerror(avahi_client_errno(connection_->client()));
      LOG(WARNING) << "DNS-SD: cannot browse: " << *error;
      Release();
      return false;
    }
    return true;
  }

  void StopBrowsing() override { Release(); }

  // Needs a search that has started: the service uses the connection without checking it for null.
  std::shared_ptr<BrowsedService> MakeService(
      const NetService& identity) override {
    return std::make_shared<AvahiBrowsedService>(identity, connection_);
  }

  static void OnBrowse(::AvahiServiceBrowser*,
                       AvahiIfIndex interface,
                       AvahiProtocol protocol,
                       AvahiBrowserEvent event,
                       const char* name,
                       const char* type,
                       const char* domain,
                       AvahiLookupResultFlags,
                       void* userdata) {
    auto* self = static_cast<AvahiBrowser*>(userdata);
    const Sighting where = {interface, ToFamily(protocol)};
    switch (event) {
      case AVAHI_BROWSER_NEW:
        self->SightingAdded(name, type, domain, where);
        break;
      case AVAHI_BROWSER_REMOVE:
        self->SightingRemoved(name, type, domain, where);
        break;
      case AVAHI_BROWSER_FAILURE:
        self->BrowseFailed(
            avahi_strerror(avahi_client_errno(self->connection_->client())));
        break;
      // These two events only tell how far the search has come; it goes on, and later arrivals are
      // still reported.
      case AVAHI_BROWSER_CACHE_EXHAUSTED:
      case AVAHI_BROWSER_ALL_FOR_NOW:
        break;
    }
  }

  // May be called again when nothing is left to release. The browser is freed before the
  // connection is dropped, since it belongs to that client. The handler is cleared because
  // services may keep the connection alive after this object is gone.
  void Release() {
    if (browser_)
      avahi_service_browser_free(browser_);
    browser_ = nullptr;
    if (connection_)
      connection_->set_on_failure(nullptr);
    // Services being resolved keep the client.
    connection_.reset();
  }

  std::shared_ptr<Connection> connection_;
  ::AvahiServiceBrowser* browser_ = nullptr;
};

}  // namespace

// The daemon is not contacted until browsing starts, so a missing one does not show here.
std::unique_ptr<ServiceBrowser> MakeAvahiServiceBrowser() {
  return std::make_unique<AvahiBrowser>();
}

}  // namespace dnssd
