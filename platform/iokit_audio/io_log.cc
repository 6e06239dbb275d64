/*
 * Formats a line on the calling thread, then hands it to the installed sink or to stderr under one
 * lock, so lines from different threads do not mix.
 */
#include "platform/iokit_audio/io_log.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <utility>

namespace iokit {

namespace {

std::mutex& SinkLock() {
  static std::mutex* lock = new std::mutex;
  return *lock;
}

IOLogSink& Sink() {
  static IOLogSink* sink = new IOLogSink;
  return *sink;
}

}  // namespace

void IOLog(const char* format, ...) {
  va_list args;
  va_start(args, format);
  // The measuring pass uses up its argument list, so it works on a copy.
  va_list copy;
  va_copy(copy, args);
  int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string line(length > 0 ? static_cast<size_t>(length) : 0, '\0');
  if (length > 0)
    std::vsnprintf(line.data(), line.size() + 1, format, args);
  va_end(args);

  std::lock_guard<std::mutex> hold(SinkLock());
  if (Sink()) {
    Sink()(line);
    return;
  }
  // Kernel log lines end at a newline whether or not the text has one.
  std::fputs(line.c_str(), stderr);
  if (line.empty() || line.back() != '\n')
    std::fputc('\n', stderr);
}

void SetIOLogSink(IOLogSink sink) {
  // Waits for a line in progress, so the old sink is not called after this returns.
  std::lock_guard<std::mutex> hold(SinkLock());
  Sink() = std::move(sink);
}

}  // namespace iokit
