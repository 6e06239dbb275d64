/*
 * Forwards each session call to the backend installed at that moment and returns that backend's
 * status unchanged. It keeps no state, so settings and listeners belong to the backend: after one
 * is replaced by another, the program has to initialize the session and register its listeners
 * again.
 */
#include "platform/phone_audio/audio_session.h"

#include "platform/phone_audio/backend.h"

namespace phone_audio {

// Current() is read once into a local, so the null test and the call use the same pointer. The
// backend must outlive the call, since nothing here keeps it alive.
OSStatus SessionInitialize(InterruptionListener listener, void* client) {
  Backend* backend = Backend::Current();
  return backend ? backend->SessionInitialize(listener, client)
                 : kSessionNoHardware;
}

OSStatus SessionSetCategory(uint32 category) {
  Backend* backend = Backend::Current();
  return backend ? backend->SessionSetCategory(category) : kSessionNoHardware;
}

OSStatus SessionAddPropertyListener(uint32 property,
                                    PropertyListener listener,
                                    void* client) {
  Backend* backend = Backend::Current();
  return backend
             ? backend->SessionAddPropertyListener(property, listener, client)
             : kSessionNoHardware;
}

OSStatus SessionRemovePropertyListener(uint32 property,
                                       PropertyListener listener,
                                       void* client) {
  Backend* backend = Backend::Current();
  return backend ? backend->SessionRemovePropertyListener(property, listener,
                                                          client)
                 : kSessionNoHardware;
}

OSStatus SessionSetPreferredIOBufferDuration(float seconds) {
  Backend* backend = Backend::Current();
  return backend ? backend->SessionSetPreferredIOBufferDuration(seconds)
                 : kSessionNoHardware;
}

OSStatus SessionSetActive(bool active) {
  Backend* backend = Backend::Current();
  return backend ? backend->SessionSetActive(active) : kSessionNoHardware;
}

OSStatus SessionGetRouteName(std::optional<std::string>* name) {
  Backend* backend = Backend::Current();
  // The argument is checked before the backend, so a null pointer answers kParamErr even with no
  // hardware. The backend writes through the pointer without a test of its own.
  if (!name)
    return kParamErr;
  return backend ? backend->SessionGetRouteName(name) : kSessionNoHardware;
}

OSStatus SessionOverrideRoute(uint32 override_route) {
  Backend* backend = Backend::Current();
  return backend ? backend->SessionOverrideRoute(override_route)
                 : kSessionNoHardware;
}

OSStatus SessionGetInputAvailable(uint32* available) {
  Backend* backend = Backend::Current();
  if (!available)
    return kParamErr;
  return backend ? backend->SessionGetInputAvailable(available)
                 : kSessionNoHardware;
}

}  // namespace phone_audio
