/*
 * Checks the text front end against real views, with no window. The form test compares the whole
 * description, then runs a list of commands in order on one form, so later results depend on
 * earlier ones. The alert test covers two stacked alerts. Both work through the shared application
 * and clear it again at the end.
 */
#include "platform/uikit/scripted_front_end.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/uikit/alert_view.h"
#include "platform/uikit/application.h"
#include "platform/uikit/view.h"
#include "platform/uikit/view_controller.h"

namespace uikit {
namespace {

// Escape, bell, line breaks and DEL vanish while the printable rest stays. The last two cases pin
// the C2 boundary: C2 9B goes as a pair, C2 A0 and the accented letter survive.
TEST(PrintableTextTest, StripsControlCharacters) {
  const struct {
    // One literal is split after \x9b because a hex escape takes every hex digit that follows and
    // would swallow the "31".
    std::string text;
    std::string expected;
  } kCases[] = {
      {"Office Mac", "Office Mac"},
      {"Evil\x1b]0;pwned\x07 Mac", "Evil]0;pwned Mac"},
      {"a\x1b[2Jb\r\nc\x7f", "a[2Jbc"},
      {"C1 \xc2\x9b"
       "31m",
       "C1 31m"},
      {"caf\xc3\xa9 \xc2\xa0ok", "caf\xc3\xa9 \xc2\xa0ok"},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(c.expected, PrintableText(c.text));
}

class Form : public ViewController {
 public:
  std::vector<std::string> taps;
  Button* hidden_button = nullptr;
  TextField* field = nullptr;

 protected:
  void viewDidLoad() override {
    auto* label = view()->addSubview(std::make_unique<Label>());
    label->setText("Host \x1b[31mred");
    auto* hidden = view()->addSubview(std::make_unique<View>());
    // The button inside is not hidden itself; it is left out because its parent is. It comes
    // before "Connect", so "Connect" being b1 shows that it took no number.
    hidden->setHidden(true);
    hidden_button = hidden->addSubview(std::make_unique<Button>());
    hidden_button->setTitle("Hidden", kControlStateNormal);
    auto* connect = view()->addSubview(std::make_unique<Button>());
    connect->setTitle("Connect", kControlStateNormal);
    connect->setAction([this](Button*) { taps.push_back("connect"); });
    auto* off = view()->addSubview(std::make_unique<Button>());
    off->setTitle("Off", kControlStateNormal);
    off->setEnabled(false);
    field = view()->addSubview(std::make_unique<TextField>());
    field->setPlaceholder("<Port>");
    auto* segments = view()->addSubview(std::make_unique<SegmentedControl>());
    segments->insertSegment("Low", 0);
    // The index is past the end, and the description expects "High" right after "Low".
    segments->insertSegment("High", 5);
    segments->setAction([this](SegmentedControl* control) {
      taps.push_back("segment " +
                     std::to_string(control->selectedSegmentIndex()));
    });
  }
};

TEST(ScriptedFrontEndTest, DescribesAndTakesCommands) {
  Form form;
  Application::shared().setRootViewController(&form);
  ScriptedFrontEnd screen;
  EXPECT_EQ(
      "==  ==\n"
      "  \"Host [31mred\"\n"
      "  [b1] \"Connect\"\n"
      "  [b2] \"Off\" disabled\n"
      "  [f1] \"<Port>\" (empty)\n"
      "  [s1] \"Low\" | \"High\"\n",
      screen.Describe());

  using R = ScriptedFrontEnd::Result;
  // Order matters: the first "return" is refused because no field is edited yet, and the second
  // works because "type" made f1 the first responder. "tap b3" fails both as an id, with two
  // buttons, and as a label.
  const struct {
    const char* command;
    R result;
  } kCases[] = {
      {"tap b1", R::kDone},          {"tap b2", R::kRefused},
      {"tap b3", R::kRefused},       {"tap x1", R::kRefused},
      {"return", R::kRefused},       {"type f1 8080 x", R::kDone},
      {"return", R::kDone},          {"seg s1 1", R::kDone},
      {"seg s1 1", R::kDone},        {"seg s1 2", R::kRefused},
      {"row 1", R::kRefused},        {"toggle t1", R::kRefused},
      {"fly b1", R::kUnknown},       {"tap Connect", R::kDone},
      {"tap \"Connect\"", R::kDone}, {"tap Off", R::kRefused},
      {"tap Conn", R::kRefused},     {"quit", R::kQuit},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(c.result, screen.Execute(c.command)) << c.command;
  // "seg s1 1" ran twice and both were accepted, but the action fired once, since the second touch
  // changed nothing.
  EXPECT_EQ(
      (std::vector<std::string>{"connect", "segment 1", "connect", "connect"}),
      form.taps);
  EXPECT_EQ("8080 x", form.field->text());
  EXPECT_NE(std::string::npos, screen.Describe().find("\"8080 x\" editing"));
  // Button itself refuses the tap, apart from Walk() leaving it out.
  EXPECT_FALSE(form.hidden_button->tap());
  // The first responder is reached through a static function, so the field gives it up before the
  // form is destroyed.
  form.field->resignFirstResponder();
  Application::shared().setRootViewController(nullptr);
}

// An alert shown earlier waits under the newest, which alone has buttons.
TEST(ScriptedFrontEndTest, AlertsWaitUnderTheNewest) {
  auto first = AlertView::Create("", "Report?", nullptr, "No", {"Yes"});
  auto second = AlertView::Create("Tip", "Install", nullptr, "OK", {});
  first->show();
  second->show();
  const std::string screen = ScriptedFrontEnd().Describe();
  EXPECT_NE(std::string::npos, screen.find("-- alert waiting: \"Report?\"\n"
                                           "-- alert \"Tip\": \"Install\"\n"
                                           "  [0] \"OK\"\n"))
      << screen;
  EXPECT_EQ(std::string::npos, screen.find("\"Yes\"")) << screen;
  // Both alerts sit in the shared application, so they are dismissed before the test ends, the
  // newest first.
  second->dismissWithClickedButtonIndex(0, false);
  first->dismissWithClickedButtonIndex(0, false);
}

}  // namespace
}  // namespace uikit
