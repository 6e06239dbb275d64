/*
 * Opens a shared library, reads the personality it exports and brings up one service from it. Each
 * failure undoes the steps already taken in reverse order and leaves a reason in the error string.
 * The service's code and the personality both live in the library, so closing the handle comes
 * last on every path, including the destructor.
 */
#include "platform/iokit_audio/driver_module.h"

#include <dlfcn.h>

#include <cstring>

#include "platform/iokit_audio/io_service.h"

namespace iokit {

namespace {

constexpr char kPersonalitySymbol[] = "IOKitPersonality";

// The started service the personality names, or null with `*error` set.
IOService* StartService(const DriverPersonality& personality,
                        IOResources* resources,
                        std::string* error) {
  if (!personality.ioClass || !personality.ioProviderClass ||
      std::strcmp(personality.ioProviderClass, "IOResources") != 0) {
    *error = "the personality names no class on IOResources";
    return nullptr;
  }
  OSObject* object = OSMetaClass::allocClassWithName(personality.ioClass);
  IOService* service = OSDynamicCast<IOService>(object);
  // The cast gives null both when no object was created and when the class is not an IOService. In
  // the second case the object still has to be released through its own pointer.
  if (!service) {
    *error = std::string("no service class ") + personality.ioClass;
    if (object)
      object->release();
    return nullptr;
  }
  if (!service->init(nullptr) || !service->attach(resources)) {
    *error = std::string(personality.ioClass) + " did not initialise";
    service->release();
    return nullptr;
  }
  if (!service->start(resources)) {
    *error = std::string(personality.ioClass) + " did not start";
    // Only this failure needs a detach, since attach has succeeded by now.
    service->detach(resources);
    service->release();
    return nullptr;
  }
  return service;
}

}  // namespace

std::unique_ptr<DriverModule> DriverModule::Load(const std::string& path,
                                                 IOResources* resources,
                                                 std::string* error) {
  if (!resources) {
    *error = "no IOResources";
    return nullptr;
  }
  // RTLD_NOW makes an unresolved function fail here and not at its first call. RTLD_LOCAL keeps
  // the module's symbols out of the lookup for libraries loaded later.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    // Read once into a variable, because dlerror clears its message when called.
    const char* reason = dlerror();
    *error = reason ? reason : "cannot load " + path;
    return nullptr;
  }
  auto* personality =
      static_cast<const DriverPersonality*>(dlsym(handle, kPersonalitySymbol));
  if (!personality) {
    *error = path + " exports no " + kPersonalitySymbol;
    dlclose(handle);
    return nullptr;
  }
  IOService* service = StartService(*personality, resources, error);
  if (!service) {
    dlclose(handle);
    return nullptr;
  }
  return std::unique_ptr<DriverModule>(
      new DriverModule(handle, personality, resources, service));
}

DriverModule::DriverModule(void* handle,
                           const DriverPersonality* personality,
                           IOResources* resources,
                           IOService* service)
    : handle_(handle),
      personality_(personality),
      resources_(resources),
      service_(service) {}

DriverModule::~DriverModule() {
  service_->stop(resources_);
  service_->detach(resources_);
  service_->release();
  dlclose(handle_);
}

}  // namespace iokit
