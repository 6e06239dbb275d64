// The per-user, per-program settings store: values the program stored, then
// the defaults it registered at start-up. Every change is written through to
// a compact JSON file (atomically: temporary file, fsync, rename; mode 0600)
// so that nothing is lost on a crash. Thread-safe; change callbacks run on the
// thread that made the change, outside the store's lock.
#ifndef PLATFORM_DEFAULTS_USER_DEFAULTS_H_
#define PLATFORM_DEFAULTS_USER_DEFAULTS_H_

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/defaults/object.h"

namespace defaults {

class UserDefaults {
 public:
  using Callback = std::function<void(const std::string& key)>;

  // The store of the running program, chosen once with SetStandardProgram
  // (its file is $XDG_CONFIG_HOME/lumora/<program>.json, else under
  // ~/.config/lumora, home being $HOME or the password database's entry).
  static void SetStandardProgram(const std::string& program);
  static UserDefaults& Standard();

  // Longest settings file read or written; a longer one is not settings.
  static constexpr size_t kMaxFileBytes = 4 << 20;

  // A store over |path|, whose folder must be the user's own with mode 0700
  // (made so when missing). A file that cannot be parsed, or is longer than
  // kMaxFileBytes, is moved aside to <path>.corrupt and the store starts
  // empty; a link, FIFO or other non-file there is left alone and ignored.
  // Each refusal and each failed write is logged at WARNING.
  explicit UserDefaults(std::string path);
  UserDefaults(const UserDefaults&) = delete;
  UserDefaults& operator=(const UserDefaults&) = delete;
  ~UserDefaults();

  // The stored value, else the registered default, else null.
  ObjectPtr ObjectForKey(const std::string& key) const;
  // A null |value| removes the key.
  void SetObject(const std::string& key, ObjectPtr value);
  void RemoveObject(const std::string& key);
  // Registered defaults live in memory only, under the stored values.
  void RegisterDefaults(const Object::Dictionary& defaults);
  // Writes the stored values now; false when the file cannot be written.
  bool Synchronize();

  // |callback| runs after every change of |key|'s found value source.
  int AddObserver(const std::string& key, Callback callback);
  void RemoveObserver(int id);

  const std::string& path() const { return path_; }

 private:
  bool WriteLocked();
  void Notify(const std::string& key);

  const std::string path_;
  mutable std::mutex lock_;
  Object::Dictionary stored_;
  Object::Dictionary registered_;
  std::map<int, std::pair<std::string, Callback>> observers_;
  int next_observer_ = 1;
};

}  // namespace defaults

#endif  // PLATFORM_DEFAULTS_USER_DEFAULTS_H_
