// A gzip-compressed tar archive of whole files, made in-process: each file
// under its base name, in the order given, as a POSIX ustar entry, so that
// no name can be taken for an option of a tool.
#ifndef LUMORAMAC_SOURCES_TARGZIP_H_
#define LUMORAMAC_SOURCES_TARGZIP_H_

#include <optional>
#include <string>
#include <vector>

// The archive's bytes; none when a file cannot be read or compression
// fails. A base name longer than 100 bytes is cut.
std::optional<std::string> MakeTarGzip(const std::vector<std::string>& paths);

#endif  // LUMORAMAC_SOURCES_TARGZIP_H_
