/*
 * Answers questions about the device from uname, the host name, build constants and a small file
 * with a random identifier. UniqueIdentifier reads that file and writes a new one when it is
 * missing or does not hold a valid UID; if none can be kept, one identifier per process stands in.
 * The machine name override is shared by the whole process and changes MachineName, and through it
 * Model, but not the system name or version.
 */
#include "platform/device/device.h"

#include <limits.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <sstream>

#include "base/logging.h"
#include "lumora_build_config.h"
#include "platform/runtime_dir/runtime_dir.h"

namespace device {

namespace {

// Longest device-uid file read: the UID is 40 characters.
constexpr size_t kMaxUidFileBytes = 256;

std::string DataDir() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && xdg[0] == '/')
    return std::string(xdg) + "/lumora";
  const std::string home = runtime_dir::HomeDir();
  return home.empty() ? std::string() : home + "/.local/share/lumora";
}

// Capital digits fail too, and the caller then replaces the UID.
bool IsIdentifier(const std::string& text) {
  if (text.size() != 40)
    return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
      return false;
  }
  return true;
}

// There is no lock around this string, so the setter and the readers belong on the same thread.
std::string& MachineNameOverride() {
  static std::string* name = new std::string;
  return *name;
}

// Zeroed first, so that a failed uname yields empty strings.
utsname Uname() {
  utsname names = {};
  uname(&names);
  return names;
}

std::string MakeIdentifier() {
  static const char kHex[] = "0123456789abcdef";
  std::random_device random;
  std::string id;
  // The low four bits pick a digit: 0x2b & 15 is 11, which gives b. Forty digits carry 160 bits.
  for (int i = 0; i < 40; ++i)
    id += kHex[random() & 15];
  return id;
}

// The UID of this process when none can be kept: the same for every call.
const std::string& UnsavedIdentifier() {
  static const std::string* id = new std::string(MakeIdentifier());
  return *id;
}

}  // namespace

std::string UniqueIdentifier() {
  static std::mutex lock;
  // Held across the read and the write, so that two threads on a first start cannot each make a
  // UID and return different ones.
  std::lock_guard<std::mutex> hold(lock);
  const std::string dir = DataDir();
  // Another user's folder could choose the UID; a new one each start is the
  // lesser harm, and the user is told.
  if (dir.empty() || !runtime_dir::MakePrivateDir(dir)) {
    LOG(WARNING) << "Data folder " << (dir.empty() ? "(no home folder)" : dir)
                 << " is not this user's own with mode 0700; the device UID "
                    "is not kept and changes on every start";
    return UnsavedIdentifier();
  }
  const std::string path = dir + "/device-uid";
  std::string text;
  const runtime_dir::ReadResult read =
      runtime_dir::ReadPrivateFile(path, kMaxUidFileBytes, &text);
  std::string id;
  // Takes the first word, so a trailing newline does no harm; empty text leaves id empty, which
  // fails the check.
  std::istringstream(text) >> id;
  if (IsIdentifier(id))
    return id;
  // A missing file is the normal first start and is not logged.
  if (read != runtime_dir::ReadResult::kMissing) {
    LOG(WARNING) << "Device UID file " << path
                 << " is not a UID of this user's; a new one replaces it";
  }
  id = MakeIdentifier();
  if (!runtime_dir::WritePrivateFileAtomically(path, id)) {
    LOG(WARNING) << "Cannot save the device UID in " << path << ": "
                 << std::strerror(errno) << "; it changes on every start";
    // Returning the id just made would give a different one on the next call if saving fails
    // again.
    return UnsavedIdentifier();
  }
  return id;
}

std::string BundleVersion() {
  return LUMORA_PHONE_VERSION;
}

int BuildNumber() {
  return LUMORA_PHONE_BUILD;
}

std::string MachineName() {
  if (!MachineNameOverride().empty())
    return MachineNameOverride();
  return Uname().machine;
}

void SetMachineNameOverride(const std::string& name) {
  MachineNameOverride() = name;
}

std::string Model() {
  const std::string machine = MachineName();
  if (machine.starts_with("iPhone"))
    return "iPhone";
  if (machine.starts_with("iPod"))
    return "iPod touch";
  if (machine.starts_with("iPad"))
    return "iPad";
  return "Linux";
}

std::string SystemName() {
  return Uname().sysname;
}

std::string SystemVersion() {
  return Uname().release;
}

std::string DeviceName() {
  char name[HOST_NAME_MAX + 1] = {};
  // gethostname need not terminate a name it cuts short, so the last zero byte is kept out of its
  // reach.
  if (gethostname(name, sizeof(name) - 1) != 0)
    return std::string();
  return name;
}

bool IsMultitaskingSupported() {
  return true;
}

}  // namespace device
