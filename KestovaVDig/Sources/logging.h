// The plug-in's log lines: printf-style, each to standard error and to the
// system log at its level. The plug-in links nothing of the core library.
#ifndef KESTOVAVDIG_SOURCES_LOGGING_H_
#define KESTOVAVDIG_SOURCES_LOGGING_H_

void LogInfo(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LogWarning(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LogError(const char* format, ...) __attribute__((format(printf, 1, 2)));

#endif  // KESTOVAVDIG_SOURCES_LOGGING_H_
