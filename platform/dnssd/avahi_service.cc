// Publication through the Avahi daemon: one client and one entry group per
// service, on the main run loop through AvahiCfPoll.

#include <avahi-client/client.h>
#include <avahi-client/publish.h>
#include <avahi-common/alternative.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>

#include <memory>

#include "base/logging.h"
#include "platform/cf/run_loop.h"
#include "platform/dnssd/avahi_poll.h"
#include "platform/dnssd/service.h"

namespace dnssd {

namespace {

// Publish() makes a client, whose state callback adds the service to an entry group once the
// daemon runs; the group's callback then learns whether the name was accepted, taken or refused.
// Both callbacks are static and get the service back through userdata.
class AvahiService : public Service {
 public:
  // The service is tied to the run loop that is current where it is constructed.
  AvahiService(const std::string& domain,
               const std::string& type,
               const std::string& name,
               int port)
      : Service(domain, type, name, port), poll_(cf::RunLoop::Current()) {}
  ~AvahiService() override {
    // A report still waiting on the loop holds a bare pointer to this object, so it is dropped
    // before anything else goes.
    poll_.loop()->CancelPerforms(this);
    Release();
  }

  void Publish() override {
    // Publishing again starts over with a new client, since a group belongs to the client it was
    // made from.
    Release();
    int error = 0;
    // Without AVAHI_CLIENT_NO_FAIL a missing daemon fails here, and a
    // daemon that goes away later ends the client with a failure.
    client_ = avahi_client_new(poll_.get(), static_cast<AvahiClientFlags>(0),
                               &AvahiService::OnClientState, this, &error);
    if (!client_) {
      LOG(WARNING) << "DNS-SD: no Avahi daemon: " << avahi_strerror(error);
      // Reported on a later pass, as every outcome is.
      poll_.loop()->PerformAfterDelay(this, cf::Duration{}, {cf::kCommonModes},
                                      [this] { ReportNotPublished(); });
    }
  }

  void Stop() override {
    // Drops a failure report that is still waiting, so that the delegate does not hear "not
    // published" after "stopped".
    poll_.loop()->CancelPerforms(this);
    Release();
    // The delegate may destroy the service in this call, so nothing of it is touched afterwards.
    // The report is made even if the service was never published.
    if (delegate())
      delegate()->netServiceDidStop(this);
  }

 private:
  // Avahi may make the first call from within avahi_client_new(), when client_ is not yet set. The
  // client is therefore taken from the argument and passed on to AddService().
  static void OnClientState(AvahiClient* client,
                            AvahiClientState state,
                            void* userdata) {
    auto* self = static_cast<AvahiService*>(userdata);
    switch (state) {
      // This state can come more than once: after a host name change the daemon runs again, and
      // AddService() then fills the existing group anew.
      case AVAHI_CLIENT_S_RUNNING:
        self->AddService(client);
        break;
      case AVAHI_CLIENT_S_COLLISION:
      case AVAHI_CLIENT_S_REGISTERING:
        // The host name is being settled; the service comes back when the
        // daemon runs again.
        if (self->group_)
          avahi_entry_group_reset(self->group_);
        break;
      case AVAHI_CLIENT_FAILURE:
        LOG(WARNING) << "DNS-SD: Avahi client failed: "
                     << avahi_strerror(avahi_client_errno(client));
        self->Fail();
        break;
      case AVAHI_CLIENT_CONNECTING:
        break;
    }
  }

  static void OnGroupState(AvahiEntryGroup* group,
                           AvahiEntryGroupState state,
                           void* userdata) {
    auto* self = static_cast<AvahiService*>(userdata);
    switch (state) {
      case AVAHI_ENTRY_GROUP_ESTABLISHED:
        if (self->delegate())
          self->delegate()->netServiceDidPublish(self);
        break;
      case AVAHI_ENTRY_GROUP_COLLISION: {
        // Avahi derives the next name to try: "Desk" gives "Desk #2", and that gives "Desk #3".
        // The string is Avahi's allocation, so it is copied into the name before avahi_free()
        // releases it.
        char* other = avahi_alternative_service_name(self->name().c_str());
        LOG(INFO) << "DNS-SD: \"" << self->name() << "\" is taken; trying \""
                  << other << "\"";
        self->set_name(other);
        avahi_free(other);
        self->AddService(avahi_entry_group_get_client(group));
        break;
      }
      case AVAHI_ENTRY_GROUP_FAILURE:
        LOG(WARNING) << "DNS-SD: registration failed: "
                     << avahi_strerror(avahi_client_errno(
                            avahi_entry_group_get_client(group)));
        self->Fail();
        break;
      case AVAHI_ENTRY_GROUP_UNCOMMITED:
      case AVAHI_ENTRY_GROUP_REGISTERING:
        break;
    }
  }

  // Puts the service under its current name into an empty group and commits it; nothing is
  // announced before the commit. An empty domain is passed as null, which leaves the choice to the
  // daemon, as the null host does.
  void AddService(AvahiClient* client) {
    if (!group_) {
      group_ = avahi_entry_group_new(client, &AvahiService::OnGroupState, this);
      if (!group_) {
        Fail();
        return;
      }
    } else {
      // Without the reset the entry from the earlier attempt would still be in the group, next to
      // the new one.
      avahi_entry_group_reset(group_);
    }
    // Both protocols: phones resolve the IPv4 address.
    int error = avahi_entry_group_add_service(
        group_, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC,
        static_cast<AvahiPublishFlags>(0), name().c_str(), type().c_str(),
        domain().empty() ? nullptr : domain().c_str(), nullptr,
        static_cast<uint16_t>(port()), nullptr);
    // A name already taken on this host is refused right here, while one taken elsewhere is
    // reported later through the group's callback. Both go the same way: OnGroupState() picks
    // another name and calls AddService() again.
    if (error == AVAHI_ERR_COLLISION) {
      OnGroupState(group_, AVAHI_ENTRY_GROUP_COLLISION, this);
      return;
    }
    if (error < 0 || avahi_entry_group_commit(group_) < 0) {
      LOG(WARNING) << "DNS-SD: cannot add the service: "
                   << avahi_strerror(error);
      Fail();
    }
  }

  // Inside Avahi's callbacks the client may not be freed; the report and
  // the release come on a later pass.
  void Fail() {
    poll_.loop()->PerformAfterDelay(this, cf::Duration{}, {cf::kCommonModes},
                                    [this] {
                                      // The release comes first because the delegate may destroy
                                      // the service during the report.
                                      Release();
                                      ReportNotPublished();
                                    });
  }

  void ReportNotPublished() {
    if (delegate())
      delegate()->netServiceDidNotPublish(this);
  }

  // Leaves both pointers null, so calling it again, or before any Publish(), does nothing.
  void Release() {
    // Freeing the client frees its groups.
    if (client_)
      avahi_client_free(client_);
    client_ = nullptr;
    group_ = nullptr;
  }

  // The client keeps a pointer to this table, so it has to be freed first; the destructor does
  // that in its body, before members are destroyed.
  AvahiCfPoll poll_;
  AvahiClient* client_ = nullptr;
  AvahiEntryGroup* group_ = nullptr;
};

}  // namespace

std::unique_ptr<Service> MakeAvahiService(const std::string& domain,
                                          const std::string& type,
                                          const std::string& name,
                                          int port) {
  return std::make_unique<AvahiService>(domain, type, name, port);
}

}  // namespace dnssd
