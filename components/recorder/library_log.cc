/*
 * Receives the messages FFmpeg writes through av_log, maps their level to one of our severities,
 * drops those without one or below the minimum log level, and passes the rest on as log lines.
 */
#include "components/recorder/library_log.h"

#include <cstdio>
#include <cstring>
#include <mutex>

extern "C" {
#include <libavutil/log.h>
}

namespace component {

namespace {

constexpr size_t kLineBytes = 1024;

void LogLibraryMessage(void* /*context*/,
                       int level,
                       const char* format,
                       va_list args) {
  logging::LogSeverity severity;
  if (!LibraryLogSeverity(level, &severity) ||
      severity < logging::GetMinLogLevel()) {
    return;
  }
  char line[kLineBytes];
  // Longer messages are cut to 1023 characters and the closing zero.
  vsnprintf(line, sizeof(line), format, args);
  // The library ends most messages with a newline; our lines have their own.
  size_t length = strlen(line);
  while (length > 0 && line[length - 1] == '\n')
    line[--length] = '\0';
  if (length > 0)
    logging::LogMessage(__FILE__, __LINE__, severity).stream() << line;
}

}  // namespace

bool LibraryLogSeverity(int level, logging::LogSeverity* severity) {
  // Smaller levels are graver, so the tests go from mild to grave: 30 fails the one for INFO (32)
  // and passes the one for WARNING (24).
  if (level >= AV_LOG_DEBUG || level < AV_LOG_FATAL)
    return false;
  if (level >= AV_LOG_INFO)
    *severity = logging::INFO;
  else if (level >= AV_LOG_WARNING)
    *severity = logging::WARNING;
  else if (level >= AV_LOG_ERROR)
    *severity = logging::ERROR;
  else
    *severity = logging::FATAL;
  return true;
}

void InstallLibraryLog() {
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_callback(LogLibraryMessage); });
}

}  // namespace component
