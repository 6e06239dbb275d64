/*
 * Makes services that touch no network: each logs its calls with the FakeServices that made it,
 * and the one published last becomes current. The test then decides that one's outcome through
 * Published() or NotPublished(), which call its delegate directly, without a loop pass.
 */
#include "platform/dnssd/fake_service.h"

#include <memory>

namespace dnssd {

class FakeServices::Fake : public Service {
 public:
  Fake(FakeServices* owner,
       const std::string& domain,
       const std::string& type,
       const std::string& name,
       int port)
      : Service(domain, type, name, port), owner_(owner) {}
  ~Fake() override {
    // Only the current service clears the pointer; destroying an older one leaves its successor
    // current.
    if (owner_->current_ == this)
      owner_->current_ = nullptr;
  }

  void Publish() override {
    owner_->log_.push_back("publish " + name() + " " + type() + " " + domain() +
                           " " + std::to_string(port()));
    owner_->current_ = this;
  }
  void Stop() override {
    owner_->log_.push_back("stop " + name());
    // Cleared before the delegate is told, as the delegate may destroy this service or publish
    // another one.
    if (owner_->current_ == this)
      owner_->current_ = nullptr;
    if (delegate())
      delegate()->netServiceDidStop(this);
  }

  void Report(bool published) {
    if (!delegate())
      return;
    if (published)
      delegate()->netServiceDidPublish(this);
    else
      delegate()->netServiceDidNotPublish(this);
  }

 private:
  FakeServices* const owner_;
};

FakeServices::~FakeServices() = default;

ServiceFactory FakeServices::factory() {
  return [this](const std::string& domain, const std::string& type,
                const std::string& name, int port) -> std::unique_ptr<Service> {
    return std::make_unique<Fake>(this, domain, type, name, port);
  };
}

void FakeServices::Published() {
  // The cast holds because current_ is set only in Fake::Publish(). With no current service the
  // call does nothing.
  if (current_)
    static_cast<Fake*>(current_)->Report(true);
}

void FakeServices::NotPublished() {
  if (current_)
    static_cast<Fake*>(current_)->Report(false);
}

}  // namespace dnssd
