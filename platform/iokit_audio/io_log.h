// IOLog, the family's log: drivers and the family write lines to it from
// any thread. Lines go to stderr unless the host installs a sink.
#ifndef PLATFORM_IOKIT_AUDIO_IO_LOG_H_
#define PLATFORM_IOKIT_AUDIO_IO_LOG_H_

#include <functional>
#include <string>

namespace iokit {

void IOLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Receives each line as formatted. Called under a lock, so it must not log
// to IOLog itself. An empty function restores stderr.
using IOLogSink = std::function<void(const std::string& line)>;
void SetIOLogSink(IOLogSink sink);

}  // namespace iokit

#endif  // PLATFORM_IOKIT_AUDIO_IO_LOG_H_
