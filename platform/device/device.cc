#include "platform/device/device.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <random>

#include "lumora_build_config.h"

namespace device {

namespace {

std::string DataDir() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && xdg[0] == '/')
    return std::string(xdg) + "/lumora";
  const char* home = std::getenv("HOME");
  return std::string(home ? home : "/tmp") + "/.local/share/lumora";
}

bool IsIdentifier(const std::string& text) {
  if (text.size() != 40)
    return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
      return false;
  }
  return true;
}

std::string& MachineNameOverride() {
  static std::string* name = new std::string;
  return *name;
}

utsname Uname() {
  utsname names = {};
  uname(&names);
  return names;
}

std::string MakeIdentifier() {
  static const char kHex[] = "0123456789abcdef";
  std::random_device random;
  std::string id;
  for (int i = 0; i < 40; ++i)
    id += kHex[random() & 15];
  return id;
}

}  // namespace

std::string UniqueIdentifier() {
  static std::mutex lock;
  std::lock_guard<std::mutex> hold(lock);
  const std::string dir = DataDir();
  const std::string path = dir + "/device-uid";
  std::string id;
  std::ifstream(path) >> id;
  if (IsIdentifier(id))
    return id;
  id = MakeIdentifier();
  for (size_t slash = dir.find('/', 1); slash != std::string::npos;
       slash = dir.find('/', slash + 1))
    mkdir(dir.substr(0, slash).c_str(), 0755);
  mkdir(dir.c_str(), 0700);
  const int fd =
      open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW,
           0600);
  if (fd >= 0) {
    const bool written =
        write(fd, id.data(), id.size()) == static_cast<ssize_t>(id.size());
    close(fd);
    if (!written)
      unlink(path.c_str());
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
  if (gethostname(name, sizeof(name) - 1) != 0)
    return std::string();
  return name;
}

bool IsMultitaskingSupported() {
  return true;
}

}  // namespace device
