// Message ids, disconnect reasons and handshake keys that the host and the
// phone share on their TCP connection.
#ifndef TRANSPORT_TRANSPORT_CONSTANTS_H_
#define TRANSPORT_TRANSPORT_CONSTANTS_H_

#include <cstddef>

namespace transport {

// The transport's own messages.
inline constexpr unsigned int kTransportMsgHandshake = 3;
inline constexpr unsigned int kTransportMsgDisconnect = 6;

// The one word of a disconnect notice.
enum DisconnectReason : unsigned int {
  kDisconnectReasonNormal = 0,
  kDisconnectReasonBusy = 1,
  kDisconnectReasonIncompatible = 2,
};

// Channels of the components.
inline constexpr unsigned int kAuthComponentID = 14;
inline constexpr unsigned int kVideoComponentID = 13001;
inline constexpr unsigned int kAudioComponentID = 56001;
inline constexpr unsigned int kActionComponentID = 91001;

// The phone's handshake carries a PIN word after the version; the host's
// does not. The information block follows the prefix.
inline constexpr size_t kHostHandshakePrefixSize = 20;
inline constexpr size_t kPhoneHandshakePrefixSize = 24;

// Keys of the handshake's information block.
inline constexpr char kTransportAppInfoAppIDKey[] = "AppID";
inline constexpr char kTransportAppInfoAppVersionKey[] = "AppVersion";
inline constexpr char kTransportAppInfoSystemNameKey[] = "SystemName";
inline constexpr char kTransportAppInfoSystemVersionKey[] = "SystemVersion";
inline constexpr char kTransportAppInfoDeviceModelKey[] = "DeviceModel";

// From this peer version on, both sides use the newer message forms and read
// the information block.
inline constexpr char kNewerFormsVersion[] = "2.0";

}  // namespace transport

#endif  // TRANSPORT_TRANSPORT_CONSTANTS_H_
