/*
 * Builds one capability list message in either wire form and returns its bytes; both forms honour
 * with_jpeg.
 */
#include "tests/peer/host_video_messages.h"

#include "base/four_char_code.h"
#include "base/values.h"
#include "components/message_bytes.h"
#include "components/message_parser.h"
#include "components/video/video_messages.h"
#include "components/video_parsers.h"

namespace transport {
namespace test {

std::vector<signed char> VideoCapabilityList(bool newer, bool with_jpeg) {
  component::MessageParser msg(component::kVideoCapabilityListMessage);
  if (newer) {
    DictionaryValue info;
    auto* list = new ListValue;
    // With with_jpeg false the list names only h264, yet the jpeg profile is still added below, so
    // the two differ only in what the list names.
    list->Append(new StringValue(with_jpeg ? "jpeg" : "h264"));
    info.SetWithoutPathExpansion(component::kVideoProfileListKey, list);
    auto* profile = new DictionaryValue;
    profile->SetString(component::kVideoProfileIdKey, "jpeg");
    profile->SetInteger(component::kVideoFormatIdKey,
                        static_cast<int>(base::FourCharCode("jpeg")));
    info.SetWithoutPathExpansion("jpeg", profile);
    msg.WriteDictionaryValue(info);
  } else {
    // The older form carries a single format number and no profile details.
    component::VideoCapabilityListParser::Write(
        &msg, {with_jpeg ? base::FourCharCode("jpeg") : 24u});
  }
  return component::MessageBytes(msg);
}

}  // namespace test
}  // namespace transport
