// A service browser for unit tests: the test says which services appear on
// which interface and what each resolves to, and reads a log of what the
// code under test asked for.
#ifndef PLATFORM_DNSSD_FAKE_BROWSER_H_
#define PLATFORM_DNSSD_FAKE_BROWSER_H_

#include <memory>
#include <string>
#include <vector>

#include "platform/dnssd/service_browser.h"

namespace dnssd {

class FakeServiceBrowser : public ServiceBrowser {
 public:
  FakeServiceBrowser() = default;
  ~FakeServiceBrowser() override;

  // "search <type> <domain>", "stop search", "resolve <name>" and
  // "stop resolving <name>", in order.
  const std::vector<std::string>& log() const { return log_; }
  // Whether the next search finds a daemon.
  void set_daemon_present(bool present) { daemon_present_ = present; }

  // A sighting of service `name` in the searched type and domain "local".
  void Appear(const std::string& name, int interface = 1, int family = 2);
  void Vanish(const std::string& name, int interface = 1, int family = 2);
  void Fail(const std::string& error);

  // The resolve of `name` (a service found and not yet removed) finds
  // `address` on `port`, or fails.
  void Resolve(const std::string& name,
               int port,
               const cf::SocketAddress& address);
  void NotResolve(const std::string& name, const std::string& reason);

 protected:
  bool StartBrowsing(const std::string& type,
                     const std::string& domain,
                     std::string* error) override;
  void StopBrowsing() override;
  std::shared_ptr<BrowsedService> MakeService(
      const NetService& identity) override;

 private:
  class Fake;

  Fake* Find(const std::string& name) const;

  std::vector<std::string> log_;
  bool daemon_present_ = true;
  std::string type_;
  std::vector<std::weak_ptr<Fake>> made_;
};

}  // namespace dnssd

#endif  // PLATFORM_DNSSD_FAKE_BROWSER_H_
