/*
 * Hands encoded messages straight to the component's receive method and compares what the delegate
 * hears with a table. Each message goes in twice, first without a delegate and then with a
 * recording one, so both paths see the same bytes.
 */
#include "LumoraiPhone/Sources/action/ActionComponent.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "LumoraiPhone/Sources/transport/BaseTransport.h"
#include "components/action_parsers.h"
#include "components/message_bytes.h"
#include "components/message_parser.h"
#include "transport/transport_constants.h"

namespace phone {
namespace {

// Turns each callback into a line of text, so one comparison checks which callback ran, its value
// and the number of calls.
class Screen : public ActionComponentDelegate {
 public:
  void actionComponentDidReceiveAction(ActionComponent*,
                                       uint32_t action) override {
    calls.push_back("action " + std::to_string(action));
  }
  void actionComponentDidReceiveRecordTime(ActionComponent*,
                                           uint32_t milliseconds) override {
    calls.push_back("time " + std::to_string(milliseconds));
  }
  std::vector<std::string> calls;
};

TEST(PhoneActionComponentTest, IncomingMessages) {
  // The parser is filled before the table is built, since the table holds encoded bytes: type 4
  // with the value 1234 must arrive as "time 1234".
  component::MessageParser record_time(4);
  component::ActionSyncRecordTimeParser::Write(&record_time, 1234);
  // Types 0 and 5 lie just outside the handled range, and the two-byte packet shows that input
  // which is no full message leads to no call.
  const struct {
    std::vector<signed char> message;
    const char* call;  // "" for none
  } kCases[] = {
      {component::MessageBytes(component::MessageParser(0)), ""},
      {component::MessageBytes(component::MessageParser(1)), "action 1"},
      {component::MessageBytes(component::MessageParser(2)), "action 2"},
      {component::MessageBytes(component::MessageParser(3)), "action 3"},
      {component::MessageBytes(record_time), "time 1234"},
      // A record time without its field tells nothing.
      {component::MessageBytes(component::MessageParser(4)), ""},
      {component::MessageBytes(component::MessageParser(5)), ""},
      {{1, 2}, ""},
  };
  BaseTransport transport;
  ActionComponent action(&transport, transport::kActionComponentID);
  Screen screen;
  for (const auto& c : kCases) {
    // Without a delegate nothing is called and nothing fails.
    action.setDelegate(nullptr);
    action.packetReceivedWithID(c.message, transport::kActionComponentID);
    action.setDelegate(&screen);
    // Leaves only the calls of the current case for the comparison.
    screen.calls.clear();
    action.packetReceivedWithID(c.message, transport::kActionComponentID);
    // An empty `call` stands for no calls at all, not for one empty line.
    EXPECT_EQ(std::string(c.call).empty() ? std::vector<std::string>{}
                                          : std::vector<std::string>{c.call},
              screen.calls)
        << c.call;
  }
}

}  // namespace
}  // namespace phone
