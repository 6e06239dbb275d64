/*
 * Builds each line in a string stream on the caller's stack and writes it out when the message
 * object is destroyed. The constructor puts the prefix in first, the printf-style constructors
 * append their text, and the caller streams in the rest. Level, destination and prefix settings
 * are plain globals read without a lock, so they must be in place before other threads log; the
 * logging lock covers the file handle and its name. LoggingLock::Init has to come before
 * LockLogging, which is why both set-up and the destructor call it.
 */
#include "base/logging.h"

#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <iomanip>

#include "base/lock_impl.h"
#include "base/platform_thread.h"
#include "base/stringprintf.h"
#include "base/utf_string_conversions.h"

namespace logging {

// Indexed by severity, so the order has to follow the constants from INFO = 0 to FATAL = 4.
const char* const log_severity_names[LOG_NUM_SEVERITIES] = {
    "INFO", "WARNING", "ERROR", "ERROR_REPORT", "FATAL"};

int min_log_level = 0;
LoggingDestination logging_destination = LOG_NONE;
std::string* log_file_name = nullptr;
FILE* log_file = nullptr;
bool log_process_id = false;
bool log_thread_id = false;
bool log_timestamp = true;
bool log_tickcount = false;

namespace {

// The logging lock. Init may run on several threads at once (every line
// makes sure the lock exists), so the choice is made under the static mutex
// and published through an atomic flag.
std::atomic<bool> lock_initialized{false};
LogLockingState lock_log_file = LOCK_WITH_STATIC_MUTEX;
LockImpl* log_lock = nullptr;
pthread_mutex_t log_mutex = PTHREAD_MUTEX_INITIALIZER;

constexpr size_t kFormatBufferSize = 1024;

bool DestinationHasFile(LoggingDestination destination) {
  return destination == LOG_ONLY_TO_FILE ||
         destination == LOG_TO_BOTH_FILE_AND_STDERR;
}

bool DestinationHasStderr(LoggingDestination destination) {
  return destination == LOG_ONLY_TO_STDERR ||
         destination == LOG_TO_BOTH_FILE_AND_STDERR;
}

// The part of a source path after its last "/", else after its last "\".
const char* BaseName(const char* path) {
  const char* slash = strrchr(path, '/');
  if (!slash)
    slash = strrchr(path, '\\');
  return slash ? slash + 1 : path;
}

}  // namespace

void LoggingLock::Init(LogLockingState lock) {
  if (lock_initialized.load(std::memory_order_acquire))
    return;
  pthread_mutex_lock(&log_mutex);
  // Two threads can both get past the unlocked test above; the second finds the flag set here and
  // keeps the first one's choice.
  if (!lock_initialized.load(std::memory_order_relaxed)) {
    lock_log_file = lock;
    if (lock == LOCK_WITH_LOCK_IMPL)
      log_lock = new LockImpl;
    // Stored last, so a thread that sees the flag also sees lock_log_file and log_lock, which
    // LockLogging reads with no synchronisation of its own.
    lock_initialized.store(true, std::memory_order_release);
  }
  pthread_mutex_unlock(&log_mutex);
}

void LoggingLock::LockLogging() {
  if (lock_log_file == LOCK_WITH_LOCK_IMPL)
    log_lock->Lock();
  else
    pthread_mutex_lock(&log_mutex);
}

void LoggingLock::UnlockLogging() {
  if (lock_log_file == LOCK_WITH_LOCK_IMPL)
    log_lock->Unlock();
  else
    pthread_mutex_unlock(&log_mutex);
}

int32_t CurrentProcessId() {
  return getpid();
}

int32_t CurrentThreadId() {
  return PlatformThread::CurrentId();
}

uint64_t TickCount() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  // Casting before multiplying keeps the product in 64 bits: 5 s and 20 ns give 5000000020.
  return static_cast<uint64_t>(now.tv_sec) * 1000000000u +
         static_cast<uint64_t>(now.tv_nsec);
}

void DeleteFilePath(const std::string& path) {
  unlink(path.c_str());
}

void CloseFile(FILE* file) {
  fclose(file);
}

bool InitializeLogFileHandle() {
  if (log_file)
    return true;
  if (!log_file_name)
    return false;
  // Mode "a" creates a missing file and writes at its end. On failure log_file stays null, which
  // is what makes the next call try again.
  log_file = fopen(log_file_name->c_str(), "a");
  return log_file != nullptr;
}

void BaseInitLoggingImpl_built_with_NDEBUG(const char* new_log_file,
                                           LoggingDestination destination,
                                           LogLockingState lock,
                                           OldFileDeletionState old_file) {
  LoggingLock::Init(lock);
  LoggingLock::LockLogging();
  // Closed under the lock, so no line is halfway through a write, and closed even if the new
  // destination has no file.
  if (log_file) {
    CloseFile(log_file);
    log_file = nullptr;
  }
  logging_destination = destination;
  if (!DestinationHasFile(destination)) {
    LoggingLock::UnlockLogging();
    return;
  }
  // Without a name there is no file copy; an earlier name must not be
  // reopened in its place.
  if (!new_log_file) {
    delete log_file_name;
    log_file_name = nullptr;
    LoggingLock::UnlockLogging();
    return;
  }
  if (!log_file_name)
    log_file_name = new std::string;
  *log_file_name = new_log_file;
  // Deletion comes before opening; the other way round, lines would go to a file that no longer
  // has a name.
  if (old_file == DELETE_OLD_LOG_FILE)
    DeleteFilePath(*log_file_name);
  InitializeLogFileHandle();
  LoggingLock::UnlockLogging();
}

void SetMinLogLevel(int level) {
  min_log_level = level;
}

int GetMinLogLevel() {
  return min_log_level;
}

void EnableLogProcessAndThread(bool enable) {
  log_process_id = enable;
  log_thread_id = enable;
}

void EnableLogTimestamp(bool enable) {
  log_timestamp = enable;
}

void EnableLogTickCount(bool enable) {
  log_tickcount = enable;
}

// Clamping keeps severity_ a valid index into log_severity_names: -3 becomes 0 and 1000 becomes 4.
LogMessage::LogMessage(const char* file, int line, int severity)
    : severity_(std::clamp(severity, INFO, FATAL)) {
  Init(file, line);
}

LogMessage::LogMessage(const char* file,
                       int line,
                       int severity,
                       VaListTag,
                       const char* format,
                       va_list args)
    : LogMessage(file, line, severity) {
  AppendFormatted(format, args);
}

LogMessage::LogMessage(const char* file,
                       int line,
                       int severity,
                       const char* format,
                       ...)
    : LogMessage(file, line, severity) {
  va_list args;
  va_start(args, format);
  AppendFormatted(format, args);
  va_end(args);
}

LogMessage::LogMessage(const char* file,
                       int line,
                       int severity,
                       VaListTag,
                       const wchar_t* format,
                       va_list args)
    : LogMessage(file, line, severity) {
  AppendFormatted(format, args);
}

LogMessage::LogMessage(const char* file,
                       int line,
                       int severity,
                       const wchar_t* format,
                       ...)
    : LogMessage(file, line, severity) {
  va_list args;
  va_start(args, format);
  AppendFormatted(format, args);
  va_end(args);
}

void LogMessage::AppendFormatted(const wchar_t* format, va_list args) {
  wchar_t buffer[kFormatBufferSize];
  buffer[0] = L'\0';
  base::vswprintf(buffer, kFormatBufferSize, format, args);
  // A text that does not fit leaves the buffer cut but unterminated.
  buffer[kFormatBufferSize - 1] = L'\0';
  stream_ << buffer;
}

void LogMessage::AppendFormatted(const char* format, va_list args) {
  char buffer[kFormatBufferSize];
  // A negative result is a formatting error and adds nothing. A cut text still counts as success:
  // 2000 characters return 2000 and leave 1023 plus the terminator.
  if (vsnprintf(buffer, sizeof(buffer), format, args) >= 0)
    stream_ << buffer;
}

void LogMessage::Init(const char* file, int line) {
  if (log_timestamp) {
    time_t now = time(nullptr);
    tm local;
    localtime_r(&now, &local);
    // setw holds for one value but setfill until changed, so the blank fill is put back for the
    // caller's text. tm_mon counts from 0: 2 prints as 03.
    stream_ << std::setfill('0') << std::setw(2) << local.tm_mon + 1 << '/'
            << std::setw(2) << local.tm_mday << '/' << std::setw(4)
            << local.tm_year + 1900 << ' ' << std::setw(2) << local.tm_hour
            << ':' << std::setw(2) << local.tm_min << ':' << std::setw(2)
            << local.tm_sec << ':' << std::setfill(' ');
  }
  if (log_tickcount)
    stream_ << TickCount() << ':';
  stream_ << log_severity_names[severity_] << ':' << BaseName(file) << '('
          << line << "):[";
  if (log_process_id)
    stream_ << CurrentProcessId();
  if (log_process_id && log_thread_id)
    stream_ << ':';
  if (log_thread_id)
    stream_ << CurrentThreadId();
  stream_ << "] ";
}

LogMessage::~LogMessage() {
  // LOG tests the level before building a line; a LogMessage made directly is stopped here.
  if (severity_ < min_log_level)
    return;
  stream_ << '\n';
  std::string text = stream_.str();

  // ERROR and above reach standard error whatever the destination, LOG_NONE included.
  if (DestinationHasStderr(logging_destination) || severity_ >= ERROR) {
    fwrite(text.data(), 1, text.size(), stderr);
    fflush(stderr);
  }

  // Settles on the static mutex if no set-up has run yet; otherwise changes nothing.
  LoggingLock::Init(LOCK_WITH_STATIC_MUTEX);
  if (DestinationHasFile(logging_destination)) {
    LoggingLock::LockLogging();
    if (InitializeLogFileHandle()) {
      fwrite(text.data(), 1, text.size(), log_file);
      fflush(log_file);
    }
    LoggingLock::UnlockLogging();
  }
}

}  // namespace logging

// AppendFormatted finds this overload by ordinary lookup, so an operator<< declared inside
// namespace logging would hide it there.
std::ostream& operator<<(std::ostream& out, const wchar_t* wstr) {
  return out << WideToUTF8(std::wstring(wstr));
}
