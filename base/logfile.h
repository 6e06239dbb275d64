// logfile: the name of this run's log file and the rotation of older ones.
// At start-up, before logging is set up, Init picks a name carrying the start
// time and deletes the oldest files of the same prefix in the log folder; the
// logging set-up then opens GetCurrentLogFile(), and the support uploads
// collect GetAllLogFiles(). Called on the main thread.
#ifndef BASE_LOGFILE_H_
#define BASE_LOGFILE_H_

#include <string>
#include <vector>

namespace logfile {

// Lists the files of directory named prefix + "-*.log", deletes the oldest
// until fewer than maximum remain, and appends this run's name,
// prefix-YYYY.MM.DD-hh.mm.ss.log in local time. Creates no file.
void Init(const char* directory, unsigned maximum, const char* prefix);

// The kept names (relative to the folder), oldest first, this run's last.
const std::vector<std::string>& GetAllLogFiles();
// The folder given to Init, without a trailing separator.
const std::string& GetLogsDirectory();
// The full path of this run's log file; null before Init.
const char* GetCurrentLogFile();

// Adds to files, in ascending byte order, every path below directory (at any
// depth, relative to it) that matches pattern as a whole. A folder that
// cannot be read adds nothing. Always true.
bool EnumerateAllFiles(const std::string& directory,
                       const std::string& pattern,
                       std::vector<std::string>& files);

}  // namespace logfile

#endif  // BASE_LOGFILE_H_
