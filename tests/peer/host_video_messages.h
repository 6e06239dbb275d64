// What a host sends on the video channel, for phone tests: the capability
// list in the newer form (value tree) or the older one (tagged fields).
#ifndef TESTS_PEER_HOST_VIDEO_MESSAGES_H_
#define TESTS_PEER_HOST_VIDEO_MESSAGES_H_

#include <vector>

namespace transport {
namespace test {

// Offers JPEG, or with `with_jpeg` false only a format the phone does not
// code.
std::vector<signed char> VideoCapabilityList(bool newer, bool with_jpeg);

}  // namespace test
}  // namespace transport

#endif  // TESTS_PEER_HOST_VIDEO_MESSAGES_H_
