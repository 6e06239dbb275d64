// The host's automation commands, served one line each on the private
// control socket (and so only to programs of the same user on this
// machine):
//   start-recording
//   stop-recording
//   make-snapshot [SnapshotDir=<folder>] [SnapshotFileName=<name>]
//   get connected
//   reopen
// Values are percent-encoded; an empty value counts as absent. The answer
// is "ok", "true" or "false", or "error <text>".
#ifndef LUMORAMAC_SOURCES_SCRIPTCOMMANDS_H_
#define LUMORAMAC_SOURCES_SCRIPTCOMMANDS_H_

#include <map>
#include <string>

class LumoraMacAppDelegate;

// A command with its named arguments; each reaches the delegate through
// LumoraMacAppDelegate::instance().
class ScriptCommand {
 public:
  using Arguments = std::map<std::string, std::string>;

  virtual ~ScriptCommand() = default;
  // The answer line.
  virtual std::string performDefaultImplementation(
      const Arguments& arguments) = 0;
};

class StartRecordingScriptCommand : public ScriptCommand {
 public:
  std::string performDefaultImplementation(const Arguments&) override;
};

class StopRecordingScriptCommand : public ScriptCommand {
 public:
  std::string performDefaultImplementation(const Arguments&) override;
};

// "SnapshotFileName" is a name inside the folder: one holding "/", or "."
// or "..", is refused.
class MakeSnapshotScriptCommand : public ScriptCommand {
 public:
  std::string performDefaultImplementation(const Arguments& arguments) override;
};

// The answer to one line of the control socket.
std::string HandleScriptLine(const std::string& line);

#endif  // LUMORAMAC_SOURCES_SCRIPTCOMMANDS_H_
