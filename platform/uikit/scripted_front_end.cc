/*
 * Turns the visible view controller's view tree into indented text and runs text commands against
 * the same tree. Walk() does both jobs in one pass: while it prints a view that takes commands it
 * also appends it to Targets, so the number in an id is the list position plus one. Describe()
 * keeps the text and drops the targets; Execute() walks again, drops the text and uses the
 * targets. Nothing is kept between calls, so an id means whatever holds that position when the
 * command runs, and alerts are looked up afresh in the shared application.
 */
#include "platform/uikit/scripted_front_end.h"

#include <cstdio>
#include <sstream>
#include <vector>

#include "platform/avcapture/preview_layer.h"
#include "platform/uikit/application.h"
#include "platform/uikit/view.h"
#include "platform/uikit/view_controller.h"
#include "platform/uikit/web_view.h"

namespace uikit {
namespace {

// The views of the visible screen that take commands, by kind, in the
// order Describe() numbers them.
struct Targets {
  std::vector<Button*> buttons;
  std::vector<TextField*> fields;
  std::vector<SegmentedControl*> segments;
  std::vector<Slider*> sliders;
  std::vector<TableView*> tables;
};

// What Describe() shows of a button.
std::string ShownLabel(const Button* button) {
  return button->currentTitle().empty() ? button->currentImage()
                                        : button->currentTitle();
}

std::string Quote(const std::string& text) {
  return "\"" + PrintableText(text) + "\"";
}

// The append and the printed number belong together: the view is pushed first and the new size is
// the id, so the first button prints as "[b1]" and sits at index 0. A kind that takes commands by
// id must keep that order.
void Walk(View* view,
          Targets* targets,
          std::ostringstream* out,
          int depth = 0) {
  // Returns before the subviews are visited, so everything under a hidden view is left out too and
  // uses up no number.
  if (view->hidden())
    return;
  const std::string indent(static_cast<size_t>(depth) * 2, ' ');
  auto line = [&]() -> std::ostream& { return *out << indent; };
  switch (view->kind()) {
    case View::Kind::kView:
    case View::Kind::kToolbar:
      break;
    case View::Kind::kLabel:
      if (!static_cast<Label*>(view)->text().empty())
        line() << Quote(static_cast<Label*>(view)->text()) << "\n";
      break;
    case View::Kind::kButton: {
      auto* button = static_cast<Button*>(view);
      targets->buttons.push_back(button);
      line() << "[b" << targets->buttons.size() << "] "
             << Quote(ShownLabel(button));
      if (button->selected())
        *out << " selected";
      if (!button->enabled())
        *out << " disabled";
      *out << "\n";
      break;
    }
    case View::Kind::kTextField: {
      auto* field = static_cast<TextField*>(view);
      targets->fields.push_back(field);
      line() << "[f" << targets->fields.size() << "] "
             << (field->text().empty()
                     ? Quote(field->placeholder()) + " (empty)"
                     : Quote(field->text()));
      // Black and white count as ordinary text colours; another colour is printed because the user
      // of the text could not see it otherwise.
      if (field->textColor() != "black" && field->textColor() != "white")
        *out << " " << field->textColor();
      if (field->isFirstResponder())
        *out << " editing";
      *out << "\n";
      break;
    }
    case View::Kind::kTableView: {
      auto* table = static_cast<TableView*>(view);
      targets->tables.push_back(table);
      const auto& cells = table->cells();
      // Rows print from 1 but selectedRow() counts from 0. The cast keeps that comparison signed,
      // so a negative selectedRow() marks no row.
      for (size_t row = 0; row < cells.size(); ++row) {
        line() << row + 1 << ") " << Quote(cells[row].text);
        if (!cells[row].detailText.empty())
          *out << " " << Quote(cells[row].detailText);
        if (cells[row].checked)
          *out << " *";
        if (cells[row].busy)
          *out << " (busy)";
        if (table->selectedRow() == static_cast<int>(row))
          *out << " selected";
        *out << "\n";
      }
      break;
    }
    case View::Kind::kSegmentedControl: {
      auto* control = static_cast<SegmentedControl*>(view);
      targets->segments.push_back(control);
      line() << "[s" << targets->segments.size() << "]";
      const auto& segments = control->segments();
      // With two segments and the first selected this writes [s1] *"Low" | "High": the bar goes
      // before each segment but the first, and the star before the selected one.
      for (size_t i = 0; i < segments.size(); ++i) {
        *out << (i ? " |" : "") << " "
             << (control->selectedSegmentIndex() == static_cast<int>(i) ? "*"
                                                                        : "")
             << Quote(segments[i]);
      }
      *out << "\n";
      break;
    }
    case View::Kind::kSlider: {
      auto* slider = static_cast<Slider*>(view);
      targets->sliders.push_back(slider);
      char value[32];
      std::snprintf(value, sizeof(value), "%.2f", slider->value());
      line() << "[t" << targets->sliders.size() << "] slider " << value
             << (slider->enabled() ? "" : " disabled") << "\n";
      break;
    }
    case View::Kind::kProgressView:
      // Adding 0.5 before the cast rounds to the nearest percent: 0.666 gives 66.6, then 67.1,
      // then 67.
      line() << "progress "
             << static_cast<int>(
                    static_cast<ProgressView*>(view)->progress() * 100 + 0.5f)
             << "%\n";
      break;
    case View::Kind::kActivityIndicator:
      if (static_cast<ActivityIndicatorView*>(view)->isAnimating())
        line() << "(busy)\n";
      break;
    case View::Kind::kImageView:
      if (!static_cast<ImageView*>(view)->imageName().empty())
        line() << "image " << Quote(static_cast<ImageView*>(view)->imageName())
               << "\n";
      break;
    case View::Kind::kWebView: {
      auto* page = static_cast<WebView*>(view);
      line() << "page " << Quote(page->pageURL())
             << (page->isLoading() ? " (loading)" : "") << "\n";
      break;
    }
    case View::Kind::kPreview: {
      auto* preview = static_cast<PreviewView*>(view);
      line() << "camera picture"
             << (preview->layer() && preview->layer()->last_frame() ? ""
                                                                    : " (none)")
             << "\n";
      break;
    }
  }
  // Children come after their parent's own line and one level deeper. A plain root view prints
  // nothing, so its direct children start with two spaces.
  for (const auto& child : view->subviews())
    Walk(child, targets, out, depth + 1);
}

// Both callers get their numbering from here, which keeps the ids Execute() accepts equal to those
// Describe() prints. Without a visible screen the lists stay empty, so every id is refused.
Targets Collect(std::ostringstream* out) {
  Targets targets;
  ViewController* screen = Application::shared().visibleViewController();
  if (screen)
    Walk(screen->view(), &targets, out);
  return targets;
}

// "b3" with prefix 'b' -> index 2.
bool ParseId(const std::string& id, char prefix, size_t count, size_t* index) {
  if (id.size() < 2 || id[0] != prefix)
    return false;
  size_t value = 0;
  for (size_t i = 1; i < id.size(); ++i) {
    if (id[i] < '0' || id[i] > '9')
      return false;
    value = value * 10 + static_cast<size_t>(id[i] - '0');
    // Checked after each digit so that a long number stops early instead of overflowing: with
    // count 3, "b12" passes at 1 and fails at 12.
    if (value > count)
      return false;
  }
  // Ids start at 1, so "b0" is refused here; without this the subtraction would wrap around.
  // *index is written on success alone.
  if (value == 0)
    return false;
  *index = value - 1;
  return true;
}

// Compares against the cleaned text, because that is what the user saw and can type. The whole
// label must match, and the earliest button wins when several share it.
Button* ButtonLabelled(const Targets& targets, const std::string& label) {
  for (Button* button : targets.buttons) {
    if (PrintableText(ShownLabel(button)) == label)
      return button;
  }
  return nullptr;
}

// Takes off one outer pair, undoing Quote(), which does not escape inner marks. A single quote
// mark on its own is too short to be a pair and stays.
std::string Unquoted(const std::string& text) {
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
    return text.substr(1, text.size() - 2);
  return text;
}

}  // namespace

// Drops control bytes but keeps what followed them, so an escape sequence loses its effect and
// leaves its visible tail: ESC [ 2 J becomes "[2J".
std::string PrintableText(const std::string& text) {
  std::string result;
  result.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20 || byte == 0x7f)
      continue;
    // C1 controls, U+0080 to U+009F, are C2 80 to C2 9F in UTF-8.
    if (byte == 0xc2 && i + 1 < text.size()) {
      // Both bytes go together, since a lone C2 would be broken UTF-8. Other characters that begin
      // with C2, such as U+00A0 (C2 A0), fall through and are kept.
      const auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9f) {
        ++i;
        continue;
      }
    }
    result += static_cast<char>(byte);
  }
  return result;
}

std::string ScriptedFrontEnd::Describe() const {
  std::ostringstream out;
  Application& application = Application::shared();
  ViewController* screen = application.visibleViewController();
  // An empty title and no screen at all both print as "==  ==".
  out << "== " << (screen ? PrintableText(screen->title()) : "") << " ==\n";
  Collect(&out);
  if (application.idleTimerDisabled())
    out << "(screen stays on)\n";
  if (application.networkActivityIndicatorVisible())
    out << "(network activity)\n";
  auto alert_line = [&](const char* what, const AlertView& alert) {
    out << what;
    if (!alert.title().empty())
      out << " " << Quote(alert.title());
    out << ": " << Quote(alert.message()) << "\n";
  };
  // Alerts shown earlier wait under the newest one, which takes the touches.
  const auto& alerts = application.alerts();
  // Stops before the newest alert, which is printed below with its buttons. Writing the bound as i
  // + 1 avoids subtracting from an unsigned size of 0 when there are no alerts.
  for (size_t i = 0; i + 1 < alerts.size(); ++i)
    alert_line("-- alert waiting", *alerts[i]);
  if (AlertView* alert = application.topAlert()) {
    alert_line("-- alert", *alert);
    const auto& buttons = alert->buttonTitles();
    for (size_t i = 0; i < buttons.size(); ++i)
      out << "  [" << i << "] " << Quote(buttons[i]) << "\n";
  }
  return out.str();
}

ScriptedFrontEnd::Result ScriptedFrontEnd::Execute(const std::string& line) {
  std::istringstream words(line);
  std::string command;
  std::string id;
  words >> command;
  // A blank line counts as done, not as an unknown command.
  if (command.empty())
    return Result::kDone;
  if (command == "quit")
    return Result::kQuit;
  Application& application = Application::shared();
  std::ostringstream ignored;
  // These pointers are good for one command: an action may change the screen, so each branch below
  // returns right after acting and uses no target again.
  Targets targets = Collect(&ignored);
  size_t index = 0;
  // Handled before the blocked check, since answering the alert is the one touch that gets
  // through. The cast on the size keeps the range check signed.
  if (command == "alert") {
    int button = -1;
    AlertView* alert = application.topAlert();
    if (!(words >> button) || !alert ||
        button >= static_cast<int>(alert->buttonTitles().size()) || button < 0)
      return Result::kRefused;
    alert->dismissWithClickedButtonIndex(button, true);
    return Result::kDone;
  }
  // An alert takes every touch while it is shown.
  const bool blocked = application.topAlert() != nullptr;
  if (command == "tap") {
    std::string target;
    // Takes the rest of the line so that labels with spaces work.
    std::getline(words >> std::ws, target);
    if (blocked)
      return Result::kRefused;
    Button* button = nullptr;
    // An id wins over a label. A button titled "b1" can still be reached by typing the quotes,
    // because a leading quote mark is no id; and "b9" with fewer buttons is tried as a label.
    if (ParseId(target, 'b', targets.buttons.size(), &index))
      button = targets.buttons[index];
    else
      button = ButtonLabelled(targets, Unquoted(target));
    return button && button->tap() ? Result::kDone : Result::kRefused;
  }
  if (command == "row") {
    int row = 0;
    if (blocked || !(words >> row) || targets.tables.empty())
      return Result::kRefused;
    // Goes to the first table on the screen. The row is not range-checked here: "row 0" passes -1,
    // and selectRow() decides the result.
    return targets.tables.front()->selectRow(row - 1) ? Result::kDone
                                                      : Result::kRefused;
  }
  if (command == "type") {
    words >> id;
    std::string text;
    // Spaces inside the text are kept. With nothing after the id, text stays empty and type() gets
    // the empty string; with no id either, ParseId() refuses.
    std::getline(words >> std::ws, text);
    if (blocked || !ParseId(id, 'f', targets.fields.size(), &index))
      return Result::kRefused;
    return targets.fields[index]->type(text) ? Result::kDone : Result::kRefused;
  }
  if (command == "return") {
    // Needs no id: it goes to the field being edited, and is refused when there is none.
    TextField* field = TextField::firstResponder();
    if (blocked || !field)
      return Result::kRefused;
    field->pressReturn();
    return Result::kDone;
  }
  if (command == "seg") {
    int segment = 0;
    words >> id;
    if (blocked || !ParseId(id, 's', targets.segments.size(), &index) ||
        !(words >> segment))
      return Result::kRefused;
    // The segment counts from 0 as typed, and touchSegment() judges its range.
    return targets.segments[index]->touchSegment(segment) ? Result::kDone
                                                          : Result::kRefused;
  }
  if (command == "toggle") {
    words >> id;
    if (blocked || !ParseId(id, 't', targets.sliders.size(), &index))
      return Result::kRefused;
    return targets.sliders[index]->toggle() ? Result::kDone : Result::kRefused;
  }
  return Result::kUnknown;
}

}  // namespace uikit
