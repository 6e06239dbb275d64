/*
 * Keeps the list of log names and the folder in one process-wide State. Init fills it by listing
 * the old logs, deleting from the front and adding this run's name; the getters then read from it.
 * There is no locking.
 */
#include "base/logfile.h"

#include <time.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "base/file_path.h"
#include "base/file_util.h"
#include "base/string_util.h"
#include "base/stringprintf.h"

namespace logfile {

namespace {

struct State {
  std::string log_directory_;
  std::vector<std::string> log_files_;
  // Filled on first request.
  std::string log_current_;
};

// Never destroyed, so the current path stays valid until the process ends.
State& GetState() {
  static State* state = new State;
  return *state;
}

}  // namespace

void Init(const char* directory, unsigned maximum, const char* prefix) {
  State& state = GetState();
  state.log_directory_ = directory;
  while (state.log_directory_.size() > 1 && state.log_directory_.back() == '/')
    state.log_directory_.pop_back();
  // Drops the cached path so that a repeated Init does not keep reporting the earlier run's file.
  state.log_current_.clear();
  state.log_files_.clear();
  EnumerateAllFiles(state.log_directory_, std::string(prefix) + "-*.log",
                    state.log_files_);
  // Leaves room for the new name: with a maximum of 10 and 12 old files, three go and nine stay.
  // The front is the oldest because zero-padded times sort as text.
  while (!state.log_files_.empty() && state.log_files_.size() >= maximum) {
    file_util::RemoveFile(
        FilePath(state.log_directory_ + "/" + state.log_files_.front()));
    state.log_files_.erase(state.log_files_.begin());
  }

  // localtime_r need not read the time zone setting itself, so it is loaded first.
  tzset();
  time_t now = time(nullptr);
  tm local;
  localtime_r(&now, &local);
  state.log_files_.push_back(
      base::StringPrintf("%s-%04d.%02d.%02d-%02d.%02d.%02d.log", prefix,
                         local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                         local.tm_hour, local.tm_min, local.tm_sec));
}

const std::vector<std::string>& GetAllLogFiles() {
  return GetState().log_files_;
}

const std::string& GetLogsDirectory() {
  return GetState().log_directory_;
}

const char* GetCurrentLogFile() {
  State& state = GetState();
  if (state.log_files_.empty())
    return nullptr;
  if (state.log_current_.empty())
    state.log_current_ = state.log_directory_ + "/" + state.log_files_.back();
  return state.log_current_.c_str();
}

bool EnumerateAllFiles(const std::string& directory,
                       const std::string& pattern,
                       std::vector<std::string>& files) {
  namespace fs = std::filesystem;
  std::error_code error;
  // With an error code the iterator does not throw; a missing folder sets error and the loop is
  // skipped.
  fs::recursive_directory_iterator it(
      directory, fs::directory_options::skip_permission_denied, error);
  for (; !error && it != fs::recursive_directory_iterator();
       it.increment(error)) {
    std::string relative = it->path().lexically_relative(directory).string();
    if (MatchPattern(relative, pattern))
      files.push_back(relative);
  }
  // Sorts the whole vector, including names the caller had already put in it.
  std::sort(files.begin(), files.end());
  return true;
}

}  // namespace logfile
