#include "KestovaVDig/Sources/logging.h"

#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <syslog.h>

namespace {

void Log(int priority, const char* format, va_list args) {
  // Callers log a failure and then report errno.
  int saved_errno = errno;
  char text[1024];
  vsnprintf(text, sizeof(text), format, args);
  // Standard error, never the application's standard output (it may be
  // writing its pictures there); unbuffered, so nothing waits for an exit.
  fprintf(stderr, "%s\n", text);
  syslog(priority, "%s", text);
  errno = saved_errno;
}

}  // namespace

void LogInfo(const char* format, ...) {
  va_list args;
  va_start(args, format);
  Log(LOG_INFO, format, args);
  va_end(args);
}

void LogWarning(const char* format, ...) {
  va_list args;
  va_start(args, format);
  Log(LOG_WARNING, format, args);
  va_end(args);
}

void LogError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  Log(LOG_ERR, format, args);
  va_end(args);
}
