/*
 * Turns a printf-style call with a numbered level into one line of the core log, under the
 * caller's own file and line.
 */
#include "LumoraiPhone/Sources/base/Log.h"

#include <cstdarg>
#include <string>

#include "base/logging.h"
#include "base/stringprintf.h"

namespace phone {

namespace {

// The line the unknown-severity report is written under, which log readers
// know it by.
constexpr int kUnknownSeverityLine = 48;

}  // namespace

void Log(int level,
         const char* /*function*/,
         int line,
         const char* file,
         const char* format,
         ...) {
  static const logging::LogSeverity kSeverities[] = {
      logging::INFO, logging::WARNING, logging::ERROR, logging::FATAL};
  if (level == kLogNone)
    return;
  // Level 0 has returned above, so only 1..4 get past this check and level - 1 stays inside
  // kSeverities: kLogError, 3, picks entry 2, ERROR.
  if (level < kLogInfo || level > kLogFatal) {
    logging::LogMessage(__FILE__, kUnknownSeverityLine, logging::FATAL).stream()
        << "Unknown log severity";
    return;
  }
  va_list args;
  va_start(args, format);
  const std::string text = base::StringPrintV(format, args);
  va_end(args);
  logging::LogMessage(file, line, kSeverities[level - 1]).stream() << text;
}

}  // namespace phone
