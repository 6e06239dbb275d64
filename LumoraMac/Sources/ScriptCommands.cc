/*
 * Turns one line of text into a call on the application delegate and the result into an answer
 * line. HandleScriptLine() answers "get" and "reopen" itself; for other known words it picks a
 * command object, decodes the key=value words into a map and runs the command with it. A command
 * runs only after all its arguments have decoded, and a refusal comes back as "error" text.
 */
#include "LumoraMac/Sources/ScriptCommands.h"

#include <memory>
#include <optional>
#include <sstream>

#include "LumoraMac/Sources/LumoraMacAppDelegate.h"

namespace {

// Returns 0 to 15, or -1 for a character that is no hex digit; PercentDecoded() relies on the
// negative value to detect bad escapes.
int HexDigit(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

// Gives none for a broken escape instead of passing it through. "+" stays "+", so a space has to
// arrive as %20.
std::optional<std::string> PercentDecoded(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // Both digits must lie inside the text: "%4" fails here because 0 + 2 is not below its size 2.
    // For "%41" high is 4 and low is 1, giving 4 * 16 + 1 = 65, "A".
    const int high = i + 2 < text.size() ? HexDigit(text[i + 1]) : -1;
    const int low = high >= 0 ? HexDigit(text[i + 2]) : -1;
    if (low < 0)
      return std::nullopt;
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return out;
}

// The value of `key`, none when absent or empty.
std::optional<std::string> Value(const ScriptCommand::Arguments& arguments,
                                 const char* key) {
  auto it = arguments.find(key);
  if (it == arguments.end() || it->second.empty())
    return std::nullopt;
  return it->second;
}

}  // namespace

std::string StartRecordingScriptCommand::performDefaultImplementation(
    const Arguments&) {
  LumoraMacAppDelegate::instance()->startRecording();
  return "ok";
}

std::string StopRecordingScriptCommand::performDefaultImplementation(
    const Arguments&) {
  LumoraMacAppDelegate::instance()->stopRecording();
  return "ok";
}

std::string MakeSnapshotScriptCommand::performDefaultImplementation(
    const Arguments& arguments) {
  const std::optional<std::string> name = Value(arguments, "SnapshotFileName");
  // Arguments arrive already decoded, so a slash sent as %2F is refused too. An absent or empty
  // name passes on as none.
  if (name &&
      (name->find('/') != std::string::npos || *name == "." || *name == ".."))
    return "error SnapshotFileName must be a file name, not a path";
  LumoraMacAppDelegate* delegate = LumoraMacAppDelegate::instance();
  if (!delegate->connected())
    return "error no phone is connected";
  if (!delegate->makeSnapshotToDir(Value(arguments, "SnapshotDir"), name))
    return "error no snapshot was written";
  return "ok";
}

std::string HandleScriptLine(const std::string& line) {
  std::istringstream words(line);
  std::string command;
  words >> command;
  LumoraMacAppDelegate* delegate = LumoraMacAppDelegate::instance();
  if (command == "get") {
    std::string property;
    words >> property;
    // eof() is set only if the word ran to the very end of the line, so "get connected x" is
    // refused, and so is a trailing space.
    if (property != "connected" || !words.eof())
      return "error unknown property: " + property;
    return delegate->connected() ? "true" : "false";
  }
  if (command == "reopen") {
    delegate->applicationShouldHandleReopen(false);
    return "ok";
  }

  std::unique_ptr<ScriptCommand> script;
  if (command == "start-recording")
    script = std::make_unique<StartRecordingScriptCommand>();
  else if (command == "stop-recording")
    script = std::make_unique<StopRecordingScriptCommand>();
  else if (command == "make-snapshot")
    script = std::make_unique<MakeSnapshotScriptCommand>();
  else
    return "error unknown command: " + command;

  ScriptCommand::Arguments arguments;
  std::string word;
  while (words >> word) {
    // Splits at the first "=", so "a=b=c" gives key "a" and value "b=c". A word without "=" is
    // malformed. The key itself is not decoded.
    const size_t equals = word.find('=');
    std::optional<std::string> value =
        equals == std::string::npos ? std::nullopt
                                    : PercentDecoded(word.substr(equals + 1));
    if (!value)
      return "error malformed argument: " + word;
    // A repeated key keeps its last value.
    arguments[word.substr(0, equals)] = *value;
  }
  return script->performDefaultImplementation(arguments);
}
