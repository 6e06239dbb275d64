// PlatformString: the desktop's string object on Linux, an immutable UTF-16
// text that is shared by pointer and owned by whoever holds it. It is what
// the base::Sys... conversions hand out where the desktop has CFStringRef and
// NSString. Creation validates the input, so every conversion out of it is
// total. Immutable, so it may be shared between threads.
#ifndef BASE_PLATFORM_STRING_H_
#define BASE_PLATFORM_STRING_H_

#include <cstddef>
#include <memory>
#include <string>

namespace base {

class PlatformString;
typedef std::shared_ptr<const PlatformString> PlatformStringRef;

class PlatformString {
 public:
  // Byte encodings without a byte-order mark.
  enum Encoding { kUTF8, kUTF16LE, kUTF32LE };

  // Null when |bytes| are not well-formed in |encoding|: a malformed UTF-8
  // sequence, an unpaired surrogate, a value above U+10FFFF, or a length that
  // is not a whole number of units.
  static PlatformStringRef Create(const void* bytes,
                                  size_t length,
                                  Encoding encoding);
  // The one shared empty string.
  static PlatformStringRef Empty();

  PlatformString(const PlatformString&) = delete;
  PlatformString& operator=(const PlatformString&) = delete;

  // The text in |encoding|, as bytes.
  std::string GetBytes(Encoding encoding) const;

 private:
  explicit PlatformString(std::u16string units);

  const std::u16string units_;
};

}  // namespace base

#endif  // BASE_PLATFORM_STRING_H_
