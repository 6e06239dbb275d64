// The limits that keep a peer on the TCP link from stalling the run loop,
// eating memory or holding a connection slot. The socket engine's limits
// serve the host and the phone alike, the bounds on late sound are the
// phone's, and the rest are the host's, which listens to anyone on the
// network before any handshake or authorisation.
#ifndef TRANSPORT_PEER_LIMITS_H_
#define TRANSPORT_PEER_LIMITS_H_

#include <chrono>
#include <cstddef>

#include "platform/cf/clock.h"

namespace transport {

// Bytes one read takes from a socket in one run-loop pass, about one largest
// frame: a flooding peer cannot keep the loop in one read, and the bytes a
// connection buffers stay bounded while TCP holds the sender back.
inline constexpr size_t kMaxReadPerPass = 256 * 1024;

// A connection that has not completed a valid handshake by then is closed;
// a phone handshakes within milliseconds of connecting.
inline constexpr cf::Duration kHandshakeDeadline = std::chrono::seconds(10);
// Connections waiting for their handshake at once; one more closes the
// oldest, so idle connections cannot use up the host's descriptors.
inline constexpr size_t kMaxConnectionsAwaitingHandshake = 8;

// The active phone must ask for authorisation this soon after its
// handshake, or it gives up the slot.
inline constexpr cf::Duration kAuthorizationRequestDeadline =
    std::chrono::seconds(10);
// The active phone whose request has had no answer by then is dropped; a
// phone itself gives up after 30 s.
inline constexpr cf::Duration kAuthorizationAnswerDeadline =
    std::chrono::seconds(35);

// How long the listener stops accepting after the system ran out of
// descriptors or memory, instead of spinning on a readable listener.
inline constexpr cf::Duration kAcceptBackoff = std::chrono::milliseconds(250);

// Real-time sound queued for a phone beyond this is dropped, oldest first:
// late sound is worthless and would delay every other message.
inline constexpr cf::Duration kMaxQueuedSound = std::chrono::milliseconds(200);
// Sound the phone reads this much later than the stream's quickest packets
// is dropped: after the phone stopped reading, the kernels' buffers still
// hold seconds of old sound, which no bound on the host's queue reaches.
inline constexpr cf::Duration kMaxSoundLateness =
    std::chrono::milliseconds(200);
// Sound late for this long, by the clock and by its own time stamps, is no
// backlog but the stream's new pace (its clock started over, its path grew
// slower), and is played again.
inline constexpr cf::Duration kLateSoundRelock = std::chrono::seconds(1);
// Bytes the kernel may hold unsent for a connection the host accepted; the
// rest waits in the socket's own queue, where late sound can be dropped.
// Without it the kernel takes megabytes from a phone that stopped reading.
inline constexpr int kMaxUnsentInKernel = 16 * 1024;

}  // namespace transport

#endif  // TRANSPORT_PEER_LIMITS_H_
