// A private folder for the fuzz targets that need files or sockets: made
// once per process under /tmp and removed when the process exits.
#ifndef TESTS_FUZZ_RUN_FOLDER_H_
#define TESTS_FUZZ_RUN_FOLDER_H_

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace fuzz {

// The folder's path, or null when it could not be made.
inline const char* RunFolder() {
  static std::string* path = [] {
    char dir[] = "/tmp/lumora-fuzz-XXXXXX";
    if (!mkdtemp(dir))
      return static_cast<std::string*>(nullptr);
    std::atexit([] { std::filesystem::remove_all(*path); });
    return new std::string(dir);
  }();
  return path ? path->c_str() : nullptr;
}

}  // namespace fuzz

#endif  // TESTS_FUZZ_RUN_FOLDER_H_
