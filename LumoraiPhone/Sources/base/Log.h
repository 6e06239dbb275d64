// The phone code's way into the core logging: one printf-style line per call
// at a numbered level. The format is checked at compile time, so text from
// outside must be passed as an argument ("%s"), never as the format.
//
// Any thread; each call makes its own line.
#ifndef LUMORAIPHONE_SOURCES_BASE_LOG_H_
#define LUMORAIPHONE_SOURCES_BASE_LOG_H_

namespace phone {

enum LogLevel {
  kLogNone = 0,
  kLogInfo = 1,
  kLogWarning = 2,
  kLogError = 3,
  kLogFatal = 4,
};

// Writes the formatted text as a line of the caller's file and line at
// `level`; level 0 writes nothing, a level outside 0..4 writes "Unknown log
// severity" at FATAL instead. `function` is the caller's name; it is not
// written.
void Log(int level,
         const char* function,
         int line,
         const char* file,
         const char* format,
         ...) __attribute__((format(printf, 5, 6)));

}  // namespace phone

// Log with the caller's own function, line and file.
#define PHONE_LOG(level, ...) \
  ::phone::Log(level, __func__, __LINE__, __FILE__, __VA_ARGS__)

#endif  // LUMORAIPHONE_SOURCES_BASE_LOG_H_
