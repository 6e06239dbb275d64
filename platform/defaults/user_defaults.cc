#include "platform/defaults/user_defaults.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/defaults/json_codec.h"

namespace defaults {

namespace {

std::string& StandardProgram() {
  static std::string program = "lumora";
  return program;
}

std::string ConfigDir() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && xdg[0] == '/')
    return std::string(xdg) + "/lumora";
  const char* home = std::getenv("HOME");
  return std::string(home ? home : "/tmp") + "/.config/lumora";
}

// Creates |dir| and its missing parents; the last level is private.
void MakeDirs(const std::string& dir) {
  for (size_t slash = dir.find('/', 1); slash != std::string::npos;
       slash = dir.find('/', slash + 1))
    mkdir(dir.substr(0, slash).c_str(), 0755);
  mkdir(dir.c_str(), 0700);
}

bool WriteFileAtomically(const std::string& path, const std::string& text) {
  const size_t slash = path.rfind('/');
  if (slash != std::string::npos)
    MakeDirs(path.substr(0, slash));
  const std::string temp = path + ".tmp";
  const int fd =
      open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW,
           0600);
  if (fd < 0)
    return false;
  size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = write(fd, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0) {
      close(fd);
      unlink(temp.c_str());
      return false;
    }
    written += static_cast<size_t>(n);
  }
  const bool synced = fsync(fd) == 0;
  if (close(fd) != 0 || !synced || rename(temp.c_str(), path.c_str()) != 0) {
    unlink(temp.c_str());
    return false;
  }
  return true;
}

}  // namespace

void UserDefaults::SetStandardProgram(const std::string& program) {
  StandardProgram() = program;
}

UserDefaults& UserDefaults::Standard() {
  static UserDefaults* standard =
      new UserDefaults(ConfigDir() + "/" + StandardProgram() + ".json");
  return *standard;
}

UserDefaults::UserDefaults(std::string path) : path_(std::move(path)) {
  std::ifstream in(path_, std::ios::binary);
  if (!in)
    return;
  std::stringstream text;
  text << in.rdbuf();
  if (auto decoded = DecodeDictionary(text.str())) {
    stored_ = std::move(*decoded);
  } else {
    // Kept aside rather than overwritten by the next write.
    std::rename(path_.c_str(), (path_ + ".corrupt").c_str());
  }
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
    stored_[key] = std::move(value);
    WriteLocked();
  }
  Notify(key);
}

void UserDefaults::RemoveObject(const std::string& key) {
  {
    std::lock_guard<std::mutex> hold(lock_);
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

bool UserDefaults::WriteLocked() {
  return WriteFileAtomically(path_, EncodeDictionary(stored_));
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
