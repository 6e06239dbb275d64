// base::SysInfo: static queries about this computer: the operating system's
// name and version, the host name, the IPv4 addresses, memory, processors.
// The host reports them in its log and handshake and shows the addresses in
// its settings; the host name is the default service name. Every query
// answers a fixed fallback instead of failing and logs nothing. No state: any
// thread may call them.
#ifndef BASE_SYS_INFO_H_
#define BASE_SYS_INFO_H_

#include <string>
#include <vector>

#include "base/basictypes.h"
#include "base/platform_string.h"

class FilePath;

namespace base {

class SysInfo {
 public:
  SysInfo() = delete;

  // "Linux".
  static std::string OperatingSystemName();
  // The first three numbers of the kernel release; a number the release does
  // not give reads 0.
  static void OperatingSystemVersionNumbers(int32* major_version,
                                            int32* minor_version,
                                            int32* bugfix_version);
  // The three numbers as "major.minor.bugfix".
  static std::string OperatingSystemVersion();

  // The host name up to its first ".", as a string object the caller owns;
  // the empty string when the system has none, never null.
  static PlatformStringRef GetHostNameString();
  // The same name in UTF-8.
  static std::string GetHostName();

  // The dotted-decimal text of every IPv4 interface address, loopback
  // included, in the order of the system's interface list; empty when the
  // list cannot be read.
  static std::vector<std::string> GetHostIPAddresses();

  // Bytes of physical memory; 0 when unknown.
  static int64 AmountOfPhysicalMemory();
  // Bytes available to this user on the volume that holds path; -1 when
  // unknown.
  static int64 AmountOfFreeDiskSpace(const FilePath& path);
  // Processors online; 1 when unknown.
  static int NumberOfProcessors();
  // The machine field of uname ("x86_64"); "" when unknown.
  static std::string CPUArchitecture();
  // The page size.
  static int VMAllocationGranularity();
};

}  // namespace base

#endif  // BASE_SYS_INFO_H_
