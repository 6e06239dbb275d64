/*
 * Answers each query with a fresh call to the operating system (uname, gethostname, getifaddrs,
 * sysconf or statvfs) and keeps nothing between calls. A failed call is turned into the query's
 * fallback value on the spot, so callers have no error to check. The text forms are built on the
 * basic ones: the version string formats the three numbers, and the UTF-8 host name converts the
 * string object.
 */
#include "base/sys_info.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <limits.h>
#include <netinet/in.h>
#include <stdio.h>
#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <unistd.h>

#include "base/file_path.h"
#include "base/stringprintf.h"
#include "base/sys_string_conversions.h"

namespace base {

// static
std::string SysInfo::OperatingSystemName() {
  return "Linux";
}

// static
void SysInfo::OperatingSystemVersionNumbers(int32* major_version,
                                            int32* minor_version,
                                            int32* bugfix_version) {
  *major_version = 0;
  *minor_version = 0;
  *bugfix_version = 0;
  utsname info;
  // sscanf leaves the outputs it does not reach untouched, so the zeros stored above stand in for
  // missing numbers: "6.8-rc1" gives 6, 8, 0.
  if (uname(&info) == 0) {
    // A release such as "6.1.0-18-amd64"; sscanf stops where the numbers do.
    sscanf(info.release, "%d.%d.%d", major_version, minor_version,
           bugfix_version);
  }
}

// static
std::string SysInfo::OperatingSystemVersion() {
  int32 major_version, minor_version, bugfix_version;
  OperatingSystemVersionNumbers(&major_version, &minor_version,
                                &bugfix_version);
  return StringPrintf("%d.%d.%d", major_version, minor_version, bugfix_version);
}

// static
PlatformStringRef SysInfo::GetHostNameString() {
  // HOST_NAME_MAX does not count the terminator, hence the extra byte.
  char name[HOST_NAME_MAX + 1];
  if (gethostname(name, sizeof(name)) != 0) {
    return PlatformString::Empty();
  }
  // gethostname does not promise a terminator when the name was cut.
  name[HOST_NAME_MAX] = '\0';
  // In "studio.example.org" find returns 6 and substr keeps "studio". Without a dot it returns
  // npos, and substr keeps the whole name.
  const std::string host(name);
  // The service name defaults to it, so a name that is not text counts as
  // none rather than null.
  PlatformStringRef result =
      SysUTF8ToCFStringRef(host.substr(0, host.find('.')));
  return result ? result : PlatformString::Empty();
}

// static
std::string SysInfo::GetHostName() {
  return SysCFStringRefToUTF8(GetHostNameString().get());
}

// static
std::vector<std::string> SysInfo::GetHostIPAddresses() {
  std::vector<std::string> addresses;
  ifaddrs* interfaces;
  // On failure there is no list to free, so this return may skip freeifaddrs.
  if (getifaddrs(&interfaces) != 0) {
    return addresses;
  }
  for (ifaddrs* entry = interfaces; entry; entry = entry->ifa_next) {
    // An interface without an address has a null ifa_addr. The family has to be checked before the
    // cast below, which is valid for AF_INET entries only.
    if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET) {
      continue;
    }
    const in_addr& address =
        reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr;
    char text[INET_ADDRSTRLEN];
    if (inet_ntop(AF_INET, &address, text, sizeof(text))) {
      addresses.push_back(text);
    }
  }
  // The addresses were copied out as text, so nothing refers into the list any more.
  freeifaddrs(interfaces);
  return addresses;
}

// static
int64 SysInfo::AmountOfPhysicalMemory() {
  long pages = sysconf(_SC_PHYS_PAGES);
  long page_size = sysconf(_SC_PAGESIZE);
  // sysconf returns -1 for a value it cannot determine; without this test it would enter the
  // product.
  if (pages <= 0 || page_size <= 0) {
    return 0;
  }
  // Widened before multiplying, so that the product is computed in 64 bits even where long has 32.
  return static_cast<int64>(pages) * page_size;
}

// static
int64 SysInfo::AmountOfFreeDiskSpace(const FilePath& path) {
  struct statvfs stats;
  if (statvfs(path.value().c_str(), &stats) != 0) {
    return -1;
  }
  // f_bavail leaves out the blocks reserved for the superuser, and it counts in units of f_frsize,
  // not f_bsize.
  return static_cast<int64>(stats.f_bavail) *
         static_cast<int64>(stats.f_frsize);
}

// static
int SysInfo::NumberOfProcessors() {
  long count = sysconf(_SC_NPROCESSORS_ONLN);
  return count > 0 ? static_cast<int>(count) : 1;
}

// static
std::string SysInfo::CPUArchitecture() {
  utsname info;
  if (uname(&info) != 0) {
    return std::string();
  }
  return info.machine;
}

// static
int SysInfo::VMAllocationGranularity() {
  return getpagesize();
}

}  // namespace base
