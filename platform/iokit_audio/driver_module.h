// Loading a driver module the way the kernel loads an extension: the module
// exports its personality, and one instance of the class it names is
// created, attached to the host's IOResources and started. Used by the
// host that plays the kernel, on its own thread.
#ifndef PLATFORM_IOKIT_AUDIO_DRIVER_MODULE_H_
#define PLATFORM_IOKIT_AUDIO_DRIVER_MODULE_H_

#include <memory>
#include <string>

namespace iokit {

class IOResources;
class IOService;

// What a module exports under the C name "IOKitPersonality".
struct DriverPersonality {
  const char* bundleIdentifier;
  const char* bundleVersion;
  const char* ioClass;          // the service class to create
  const char* ioProviderClass;  // "IOResources", the only provider here
};

class DriverModule {
 public:
  // Null, with the reason in `*error`, when the module cannot be loaded,
  // exports no personality, or its service does not start.
  static std::unique_ptr<DriverModule> Load(const std::string& path,
                                            IOResources* resources,
                                            std::string* error);
  // Stops and releases the service, then unloads the module. Every
  // reference the host took to the driver's objects must be gone by then.
  ~DriverModule();
  DriverModule(const DriverModule&) = delete;
  DriverModule& operator=(const DriverModule&) = delete;

  const DriverPersonality& personality() const { return *personality_; }
  IOService* service() const { return service_; }

 private:
  DriverModule(void* handle,
               const DriverPersonality* personality,
               IOResources* resources,
               IOService* service);

  void* handle_;
  const DriverPersonality* personality_;
  IOResources* resources_;
  IOService* service_;
};

}  // namespace iokit

#endif  // PLATFORM_IOKIT_AUDIO_DRIVER_MODULE_H_
