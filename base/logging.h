// Process-wide logging: a line is opened for a source file, a line number and
// a severity, text is streamed into it, and the finished line goes to the log
// file, to standard error or to both, behind a prefix with the date and time,
// the severity, the source location and the process and thread identifiers.
//
//   LOG(INFO) << "Selected profile: " << id;
//   CHECK(socket != nullptr) << "Attempting to read without a socket";
//
// A failed CHECK writes "Check failed: <condition>. " at FATAL and the program
// goes on; no severity ends it. Set-up runs once at start-up, before other
// threads exist; after that any thread may write lines.
#ifndef BASE_LOGGING_H_
#define BASE_LOGGING_H_

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>

namespace logging {

typedef int LogSeverity;
constexpr LogSeverity INFO = 0;
constexpr LogSeverity WARNING = 1;
constexpr LogSeverity ERROR = 2;
constexpr LogSeverity ERROR_REPORT = 3;
constexpr LogSeverity FATAL = 4;
constexpr int LOG_NUM_SEVERITIES = 5;

extern const char* const log_severity_names[LOG_NUM_SEVERITIES];

enum LoggingDestination {
  LOG_NONE = 0,
  LOG_ONLY_TO_FILE = 1,
  LOG_ONLY_TO_STDERR = 2,
  LOG_TO_BOTH_FILE_AND_STDERR = 3,
};

// The lock that serialises writes to the log file.
enum LogLockingState {
  LOCK_WITH_STATIC_MUTEX = 0,
  LOCK_WITH_LOCK_IMPL = 1,
};

enum OldFileDeletionState {
  DELETE_OLD_LOG_FILE = 0,
  APPEND_TO_OLD_LOG_FILE = 1,
};

// Settings, written at set-up and read by every line afterwards.
extern int min_log_level;
extern LoggingDestination logging_destination;
extern std::string* log_file_name;
extern FILE* log_file;
extern bool log_process_id;
extern bool log_thread_id;
extern bool log_timestamp;
extern bool log_tickcount;

// Chooses where lines go. For LOG_ONLY_TO_FILE and
// LOG_TO_BOTH_FILE_AND_STDERR the file at log_file is opened for appending
// (first deleted with DELETE_OLD_LOG_FILE); a file that cannot be opened is
// tried again by each line. A null log_file means no file copy. The first
// call fixes the kind of lock for the life of the process.
void BaseInitLoggingImpl_built_with_NDEBUG(const char* log_file,
                                           LoggingDestination destination,
                                           LogLockingState lock,
                                           OldFileDeletionState old_file);

void SetMinLogLevel(int level);
int GetMinLogLevel();
// Process and thread identifiers in the prefix, both at once.
void EnableLogProcessAndThread(bool enable);
void EnableLogTimestamp(bool enable);
void EnableLogTickCount(bool enable);

int32_t CurrentProcessId();
int32_t CurrentThreadId();
// Monotonic clock in nanoseconds.
uint64_t TickCount();
void DeleteFilePath(const std::string& path);
void CloseFile(FILE* file);
// Opens the log file unless it is open; false when that failed. Called with
// the logging lock held.
bool InitializeLogFileHandle();

class LoggingLock {
 public:
  // The first call chooses the lock; later calls change nothing.
  static void Init(LogLockingState lock);
  static void LockLogging();
  static void UnlockLogging();
};

// One line under construction; it lives for one statement on the caller's
// stack and writes the line when destroyed. A severity outside INFO..FATAL is
// taken as the nearest of the two.
// Marks the constructors that take a va_list, so that a literal 0 passed as
// the only printf argument still selects the variadic form.
struct VaListTag {};
inline constexpr VaListTag kVaList{};

class LogMessage {
 public:
  LogMessage(const char* file, int line, int severity);
  // The same followed by printf-style text, cut at 1023 characters.
  LogMessage(const char* file,
             int line,
             int severity,
             VaListTag,
             const char* format,
             va_list args) __attribute__((format(printf, 6, 0)));
  LogMessage(const char* file, int line, int severity, const char* format, ...)
      __attribute__((format(printf, 5, 6)));
  // The wide twins: the text, cut at 1023 units, is written as UTF-8.
  LogMessage(const char* file,
             int line,
             int severity,
             VaListTag,
             const wchar_t* format,
             va_list args);
  LogMessage(const char* file,
             int line,
             int severity,
             const wchar_t* format,
             ...);
  ~LogMessage();

  LogMessage(const LogMessage&) = delete;
  LogMessage& operator=(const LogMessage&) = delete;

  std::ostream& stream() { return stream_; }

 private:
  void Init(const char* file, int line);
  void AppendFormatted(const char* format, va_list args)
      __attribute__((format(printf, 2, 0)));
  void AppendFormatted(const wchar_t* format, va_list args);

  int severity_;
  std::ostringstream stream_;
};

// Turns the stream expression of the macros below into void, so that both
// branches of their conditional have one type.
class LogMessageVoidify {
 public:
  void operator&(std::ostream&) {}
};

}  // namespace logging

// Writes the UTF-8 form of a wide string, so wide text can be streamed into a
// line.
std::ostream& operator<<(std::ostream& out, const wchar_t* wstr);

#define LOG_IS_ON(severity) (::logging::severity >= ::logging::min_log_level)

// Nothing after the macro is evaluated unless the line is written.
#define LAZY_STREAM(stream, condition) \
  !(condition) ? (void)0 : ::logging::LogMessageVoidify() & (stream)

#define LOG_STREAM(severity) \
  ::logging::LogMessage(__FILE__, __LINE__, ::logging::severity).stream()

#define LOG(severity) LAZY_STREAM(LOG_STREAM(severity), LOG_IS_ON(severity))

// The condition is evaluated once, whatever the level.
#define CHECK(condition)                                           \
  LAZY_STREAM(LOG_STREAM(FATAL), !(condition) && LOG_IS_ON(FATAL)) \
      << "Check failed: " #condition ". "

#endif  // BASE_LOGGING_H_
