// Routes the codec library's own messages into our log. The movie recorder
// installs the route once per process; any thread may then log through it.
#ifndef COMPONENTS_RECORDER_LIBRARY_LOG_H_
#define COMPONENTS_RECORDER_LIBRARY_LOG_H_

#include "base/logging.h"

namespace component {

// Our severity for a message of the library's `level`; false for its debug
// and trace messages (48 and above) and its panic level (below 8), which are
// dropped. A FATAL line does not end the program.
bool LibraryLogSeverity(int level, logging::LogSeverity* severity);

// Installs the route on the first call; later calls do nothing.
void InstallLibraryLog();

}  // namespace component

#endif  // COMPONENTS_RECORDER_LIBRARY_LOG_H_
