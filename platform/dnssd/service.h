// A DNS-SD service this program publishes: a name, a type and a domain for
// a port on this host. Publish() returns at once; the delegate hears on a
// later pass whether the service is on the network, and that it stopped.
// A name that another host already uses is changed as the platform does
// ("Name" becomes "Name #2"), and name() follows. Main run loop only.
#ifndef PLATFORM_DNSSD_SERVICE_H_
#define PLATFORM_DNSSD_SERVICE_H_

#include <functional>
#include <memory>
#include <string>

namespace dnssd {

class Service {
 public:
  // Each report may destroy the service.
  class Delegate {
   public:
    virtual void netServiceDidPublish(Service* /*service*/) {}
    // No daemon, a daemon that went away, or a refused registration.
    virtual void netServiceDidNotPublish(Service* /*service*/) {}
    virtual void netServiceDidStop(Service* /*service*/) {}

   protected:
    ~Delegate() = default;
  };

  virtual ~Service() = default;

  // Not owned; null hears nothing.
  void SetDelegate(Delegate* delegate) { delegate_ = delegate; }
  virtual void Publish() = 0;
  // Withdraws the service; the delegate hears netServiceDidStop at once.
  virtual void Stop() = 0;

  const std::string& name() const { return name_; }
  const std::string& type() const { return type_; }
  const std::string& domain() const { return domain_; }
  int port() const { return port_; }

 protected:
  Service(std::string domain, std::string type, std::string name, int port)
      : domain_(std::move(domain)),
        type_(std::move(type)),
        name_(std::move(name)),
        port_(port) {}

  Delegate* delegate() const { return delegate_; }
  void set_name(std::string name) { name_ = std::move(name); }

 private:
  const std::string domain_;
  const std::string type_;
  std::string name_;
  const int port_;
  Delegate* delegate_ = nullptr;
};

// Makes a service, unpublished: domain, type, name, port.
using ServiceFactory = std::function<std::unique_ptr<
    Service>(const std::string&, const std::string&, const std::string&, int)>;

// Services published through the Avahi daemon.
std::unique_ptr<Service> MakeAvahiService(const std::string& domain,
                                          const std::string& type,
                                          const std::string& name,
                                          int port);

}  // namespace dnssd

#endif  // PLATFORM_DNSSD_SERVICE_H_
