// Limits that keep the host's application layer from waiting on a peer.
#ifndef LUMORAMAC_SOURCES_HOSTLIMITS_H_
#define LUMORAMAC_SOURCES_HOSTLIMITS_H_

#include <cstddef>

// How long termination serves the run loop so that the phone receives the
// disconnect notice before the process ends.
inline constexpr double kTerminateLingerSeconds = 1.0;

// The longest upload identifier the support service may answer; a longer
// answer is an error page, not an identifier.
inline constexpr size_t kUploadIdentifierMax = 1024;

// Bytes a local client may send on the control socket before its line ends.
inline constexpr size_t kControlLineMax = 4096;

#endif  // LUMORAMAC_SOURCES_HOSTLIMITS_H_
