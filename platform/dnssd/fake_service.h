// Services for unit tests: a factory that keeps a log of every service
// made, published and stopped, and lets the test decide each outcome.
#ifndef PLATFORM_DNSSD_FAKE_SERVICE_H_
#define PLATFORM_DNSSD_FAKE_SERVICE_H_

#include <string>
#include <vector>

#include "platform/dnssd/service.h"

namespace dnssd {

class FakeServices {
 public:
  FakeServices() = default;
  FakeServices(const FakeServices&) = delete;
  FakeServices& operator=(const FakeServices&) = delete;
  ~FakeServices();

  // Makes services that report to this object; it must outlive them.
  ServiceFactory factory();

  // "publish <name> <type> <domain> <port>" and "stop <name>", in order.
  const std::vector<std::string>& log() const { return log_; }
  // The service published last and not stopped, or null.
  Service* current() const { return current_; }

  // Reports the outcome of current()'s publication to its delegate.
  void Published();
  void NotPublished();

 private:
  class Fake;

  std::vector<std::string> log_;
  Service* current_ = nullptr;
};

}  // namespace dnssd

#endif  // PLATFORM_DNSSD_FAKE_SERVICE_H_
