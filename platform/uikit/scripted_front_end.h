// The phone's screens as text, and the commands that stand for touches: the
// generic front end behind `--headless`, with no code for any one screen.
//
// Describe() writes the screen the user sees: its title, then each visible
// view depth first, with a short id for what takes commands ("[b1]" buttons,
// "[f1]" text fields, "[s1]" segmented controls, "[t1]" sliders; table rows
// are numbered), then the application's flags, the alerts waiting under
// the top one, and the top alert with its numbered buttons. Every text is
// written without control characters, since names and texts from the network
// end up on the user's terminal.
//
// Execute() runs one command on what Describe() last showed:
//   tap ID | tap LABEL | row N | type ID TEXT | return | seg ID N |
//   toggle ID | alert N | quit
// (segments and alert buttons count from 0, table rows from 1, as shown;
// a LABEL, quoted or not, names the first button shown with that text).
// Main thread only.
#ifndef PLATFORM_UIKIT_SCRIPTED_FRONT_END_H_
#define PLATFORM_UIKIT_SCRIPTED_FRONT_END_H_

#include <functional>
#include <string>

namespace uikit {

// `text` without C0 and C1 control characters and DEL.
std::string PrintableText(const std::string& text);

class ScriptedFrontEnd {
 public:
  enum class Result { kDone, kRefused, kUnknown, kQuit };

  std::string Describe() const;
  Result Execute(const std::string& line);
};

}  // namespace uikit

#endif  // PLATFORM_UIKIT_SCRIPTED_FRONT_END_H_
