// Services: objects attached to a provider and started on it. IOResources
// is the root a host makes: the provider of drivers that match on no
// hardware, and the holder of the clock every work loop below it uses.
// A host attaches, starts, stops and detaches services on one thread.
#ifndef PLATFORM_IOKIT_AUDIO_IO_SERVICE_H_
#define PLATFORM_IOKIT_AUDIO_IO_SERVICE_H_

#include "platform/iokit_audio/clock.h"
#include "platform/iokit_audio/os_object.h"

namespace iokit {

class OSDictionary;

class IOService : public OSObject {
 public:
  IOKIT_DECLARE_CLASS(IOService);

  virtual bool init(OSDictionary* properties = nullptr);
  // The provider is not retained; it owns its clients. False when the
  // service is already attached.
  bool attach(IOService* provider);
  void detach(IOService* provider);
  virtual bool start(IOService* provider);
  virtual void stop(IOService* provider);

  IOService* getProvider() const { return provider_; }
  // The clock of the root this service is attached under, or null.
  virtual Clock* getClock() const;

 private:
  IOService* provider_ = nullptr;
};

class IOResources : public IOService {
 public:
  IOKIT_DECLARE_CLASS(IOResources);

  // A root on `clock`, which must outlive it; null without a clock.
  static IOResources* withClock(Clock* clock);

  Clock* getClock() const override { return clock_; }

 private:
  Clock* clock_ = nullptr;
};

}  // namespace iokit

#endif  // PLATFORM_IOKIT_AUDIO_IO_SERVICE_H_
