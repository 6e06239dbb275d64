// The phone's audio session: the process-wide settings of its sound hardware
// (category, preferred buffer duration, active or not, the route and its
// loudspeaker override) and the listeners for interruptions and route
// changes. It works on the installed Backend; with none every call answers
// kSessionNoHardware. Calls are made on the main thread; the listeners are
// called there too, synchronously by whatever causes the event (a route
// override, or a backend script run on the main thread).
#ifndef PLATFORM_PHONE_AUDIO_AUDIO_SESSION_H_
#define PLATFORM_PHONE_AUDIO_AUDIO_SESSION_H_

#include <optional>
#include <string>

#include "platform/phone_audio/types.h"

class DictionaryValue;

namespace phone_audio {

// |state| is kAudioSessionBeginInterruption or kAudioSessionEndInterruption.
typedef void (*InterruptionListener)(void* client, uint32 state);
// |inID| is the property that changed; |change| describes the change (for a
// route change it holds kRouteChangeReasonKey).
typedef void (*PropertyListener)(void* client,
                                 uint32 inID,
                                 const DictionaryValue& change);

// Once per process; kSessionAlreadyInitialized after that. Every other call
// answers kSessionNotInitialized before it.
OSStatus SessionInitialize(InterruptionListener listener, void* client);
OSStatus SessionSetCategory(uint32 category);
OSStatus SessionAddPropertyListener(uint32 property,
                                    PropertyListener listener,
                                    void* client);
// Removes every registration of |listener| with |client| for |property|.
OSStatus SessionRemovePropertyListener(uint32 property,
                                       PropertyListener listener,
                                       void* client);
OSStatus SessionSetPreferredIOBufferDuration(float seconds);
OSStatus SessionSetActive(bool active);
// The current route's name; none when there is no route.
OSStatus SessionGetRouteName(std::optional<std::string>* name);
// kAudioSessionOverrideAudioRoute_Speaker or _None. A change of the route
// is reported to the route listeners with kRouteChangeReasonOverride.
OSStatus SessionOverrideRoute(uint32 override_route);
// Non-zero when a microphone is there.
OSStatus SessionGetInputAvailable(uint32* available);

}  // namespace phone_audio

#endif  // PLATFORM_PHONE_AUDIO_AUDIO_SESSION_H_
