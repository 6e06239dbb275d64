/*
 * Keeps two maps behind one mutex, stored values and registered defaults, and writes the stored
 * map out as JSON when SetObject or RemoveObject changes it. Both follow the same path: change the
 * map and write it under the lock, release the lock, then run the key's observers. A lookup tries
 * the stored map first. The folder is checked before the file is read and again before each write.
 */
#include "platform/defaults/user_defaults.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/logging.h"
#include "platform/defaults/json_codec.h"
#include "platform/runtime_dir/runtime_dir.h"

namespace defaults {

namespace {

std::string& StandardProgram() {
  static std::string program = "lumora";
  return program;
}

// A relative XDG_CONFIG_HOME is ignored, as it would tie the file to the working directory. The
// result is empty when no home folder is known.
std::string ConfigDir() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && xdg[0] == '/')
    return std::string(xdg) + "/lumora";
  const std::string home = runtime_dir::HomeDir();
  return home.empty() ? std::string() : home + "/.config/lumora";
}

// True when |path|'s folder is the user's own with mode 0700 (made so when
// missing); else another user could read or plant the file there, and it is
// neither read nor written.
bool InPrivateFolder(const std::string& path) {
  // The empty path that Standard passes when there is no home folder has no slash and stops here,
  // as does a file directly under the root.
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash == 0) {
    LOG(WARNING) << "No folder for the settings (no home folder?); settings "
                    "are not kept";
    return false;
  }
  if (!runtime_dir::MakePrivateDir(path.substr(0, slash))) {
    LOG(WARNING) << "Settings folder " << path.substr(0, slash)
                 << " is not this user's own with mode 0700; settings are "
                    "not kept";
    return false;
  }
  return true;
}

}  // namespace

// Must run before the first call to Standard, which reads the name once; a later call leaves that
// store's path as it was.
void UserDefaults::SetStandardProgram(const std::string& program) {
  StandardProgram() = program;
}

UserDefaults& UserDefaults::Standard() {
  static UserDefaults* standard = [] {
    const std::string dir = ConfigDir();
    return new UserDefaults(
        dir.empty() ? std::string() : dir + "/" + StandardProgram() + ".json");
  }();
  return *standard;
}

UserDefaults::UserDefaults(std::string path) : path_(std::move(path)) {
  if (!InPrivateFolder(path_))
    return;
  std::string text;
  const runtime_dir::ReadResult read =
      runtime_dir::ReadPrivateFile(path_, kMaxFileBytes, &text);
  if (read == runtime_dir::ReadResult::kMissing)
    return;
  if (read == runtime_dir::ReadResult::kRefused) {
    LOG(WARNING) << "Settings file " << path_
                 << " is not a regular file of this user's; it is ignored";
    return;
  }
  // A read that failed for another reason, such as a file over the size limit, takes the same way
  // as text that does not decode.
  auto decoded = read == runtime_dir::ReadResult::kRead ? DecodeDictionary(text)
                                                        : std::nullopt;
  if (decoded) {
    stored_ = std::move(*decoded);
    return;
  }
  // Kept aside rather than overwritten by the next write.
  const std::string aside = path_ + ".corrupt";
  LOG(WARNING) << "Settings file " << path_
               << " cannot be used; it is moved to " << aside;
  // An earlier .corrupt file is replaced, so only the latest one is kept.
  std::rename(path_.c_str(), aside.c_str());
}

UserDefaults::~UserDefaults() = default;

ObjectPtr UserDefaults::ObjectForKey(const std::string& key) const {
  std::lock_guard<std::mutex> hold(lock_);
  auto it = stored_.find(key);
  if (it != stored_.end())
    return it->second;
  it = registered_.find(key);
  return it != registered_.end() ? it->second : nullptr;
}

void UserDefaults::SetObject(const std::string& key, ObjectPtr value) {
  if (!value) {
    RemoveObject(key);
    return;
  }
  {
    std::lock_guard<std::mutex> hold(lock_);
    // The new value counts in memory even when the write fails; Synchronize is the call that
    // reports a failure.
    stored_[key] = std::move(value);
    WriteLocked();
  }
  Notify(key);
}

void UserDefaults::RemoveObject(const std::string& key) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    // Removing a key that is not stored neither writes nor notifies, even if it has a registered
    // default.
    if (!stored_.erase(key))
      return;
    WriteLocked();
  }
  Notify(key);
}

void UserDefaults::RegisterDefaults(const Object::Dictionary& defaults) {
  std::lock_guard<std::mutex> hold(lock_);
  for (const auto& [key, value] : defaults)
    registered_[key] = value;
}

bool UserDefaults::Synchronize() {
  std::lock_guard<std::mutex> hold(lock_);
  return WriteLocked();
}

// The caller holds lock_, which is not recursive, so nothing here may take it. Text of exactly
// 4194304 bytes passes; one byte more is refused before the old file is touched.
bool UserDefaults::WriteLocked() {
  const std::string text = EncodeDictionary(stored_);
  if (text.size() > kMaxFileBytes) {
    LOG(WARNING) << "Settings are too large to be kept in " << path_;
    return false;
  }
  if (!InPrivateFolder(path_))
    return false;
  if (!runtime_dir::WritePrivateFileAtomically(path_, text)) {
    LOG(WARNING) << "Cannot write settings to " << path_ << ": "
                 << std::strerror(errno);
    return false;
  }
  return true;
}

int UserDefaults::AddObserver(const std::string& key, Callback callback) {
  std::lock_guard<std::mutex> hold(lock_);
  const int id = next_observer_++;
  observers_.emplace(id, std::make_pair(key, std::move(callback)));
  return id;
}

void UserDefaults::RemoveObserver(int id) {
  std::lock_guard<std::mutex> hold(lock_);
  observers_.erase(id);
}

// Copies the matching callbacks under the lock and runs them without it, in order of id, so a
// callback may call the store again without deadlock. One that is removed after the copy still
// runs for this change.
void UserDefaults::Notify(const std::string& key) {
  std::vector<Callback> callbacks;
  {
    std::lock_guard<std::mutex> hold(lock_);
    for (const auto& [id, observer] : observers_) {
      if (observer.first == key)
        callbacks.push_back(observer.second);
    }
  }
  for (const Callback& callback : callbacks)
    callback(key);
}

}  // namespace defaults
