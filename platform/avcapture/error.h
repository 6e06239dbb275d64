// The capture layer's error record, as its callers log it.
#ifndef PLATFORM_AVCAPTURE_ERROR_H_
#define PLATFORM_AVCAPTURE_ERROR_H_

#include <string>

namespace avcapture {

inline constexpr char kErrorDomain[] = "AVFoundationErrorDomain";

struct Error {
  std::string domain;
  int code = 0;
  std::string description;

  // "Error Domain=<domain> Code=<code> "<description>"".
  std::string ToString() const {
    return "Error Domain=" + domain + " Code=" + std::to_string(code) + " \"" +
           description + "\"";
  }
};

}  // namespace avcapture

#endif  // PLATFORM_AVCAPTURE_ERROR_H_
