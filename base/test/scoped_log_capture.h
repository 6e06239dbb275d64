// Sends log lines to a file of its own while it lives, so that a test can
// read what was written. Logging goes back to no destination afterwards.
#ifndef BASE_TEST_SCOPED_LOG_CAPTURE_H_
#define BASE_TEST_SCOPED_LOG_CAPTURE_H_

#include <fstream>
#include <string>
#include <vector>

#include "base/logging.h"
#include "base/test/scoped_test_dir.h"

namespace base {
namespace test {

class ScopedLogCapture {
 public:
  ScopedLogCapture() : path_(dir_.path() + "/capture.log") {
    logging::BaseInitLoggingImpl_built_with_NDEBUG(
        path_.c_str(), logging::LOG_ONLY_TO_FILE, logging::LOCK_WITH_LOCK_IMPL,
        logging::DELETE_OLD_LOG_FILE);
  }

  ~ScopedLogCapture() {
    logging::BaseInitLoggingImpl_built_with_NDEBUG(
        nullptr, logging::LOG_NONE, logging::LOCK_WITH_LOCK_IMPL,
        logging::APPEND_TO_OLD_LOG_FILE);
  }

  ScopedLogCapture(const ScopedLogCapture&) = delete;
  ScopedLogCapture& operator=(const ScopedLogCapture&) = delete;

  // The lines written so far, whole.
  std::vector<std::string> Lines() const {
    std::ifstream in(path_);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
      lines.push_back(line);
    return lines;
  }

  // The lines written so far as "SEVERITY text", without the rest of their
  // prefixes.
  std::vector<std::string> Messages() const {
    std::vector<std::string> messages;
    for (const std::string& line : Lines()) {
      const size_t end = line.find("] ");
      if (end == std::string::npos)
        continue;
      const std::string prefix = line.substr(0, end);
      std::string severity = "?";
      for (const char* name : logging::log_severity_names) {
        if (prefix.find(std::string(":") + name + ":") != std::string::npos ||
            prefix.rfind(std::string(name) + ":", 0) == 0) {
          severity = name;
        }
      }
      messages.push_back(severity + " " + line.substr(end + 2));
    }
    return messages;
  }

 private:
  ScopedTestDir dir_;
  const std::string path_;
};

}  // namespace test
}  // namespace base

#endif  // BASE_TEST_SCOPED_LOG_CAPTURE_H_
