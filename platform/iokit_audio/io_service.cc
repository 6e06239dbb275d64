/*
 * Links services into a chain of plain provider pointers, which getClock climbs until a root
 * answers with its clock. A service has to be attached before it is started.
 */
#include "platform/iokit_audio/io_service.h"

namespace iokit {

IOKIT_DEFINE_CLASS(IOService)

bool IOService::init(OSDictionary*) {
  return true;
}

bool IOService::attach(IOService* provider) {
  if (!provider || provider_)
    return false;
  provider_ = provider;
  return true;
}

void IOService::detach(IOService* provider) {
  // A provider other than the attached one is ignored.
  if (provider_ == provider)
    provider_ = nullptr;
}

bool IOService::start(IOService* provider) {
  // Succeeds only for the provider already attached.
  return provider && provider == provider_;
}

void IOService::stop(IOService*) {}

Clock* IOService::getClock() const {
  return provider_ ? provider_->getClock() : nullptr;
}

IOKIT_DEFINE_CLASS(IOResources)

IOResources* IOResources::withClock(Clock* clock) {
  if (!clock)
    return nullptr;
  IOResources* resources = new (std::nothrow) IOResources;
  if (resources)
    resources->clock_ = clock;
  return resources;
}

}  // namespace iokit
