/*
 * Formats printf-style arguments into new strings, existing strings or caller buffers. The
 * variadic string functions open a va_list and pass it to StringAppendV, whose two overloads share
 * the StringAppendVT template; snprintf and vswprintf go straight to the C library. Text is built
 * in a separate buffer and appended only once complete, so a formatting failure adds nothing and
 * is not reported.
 */
#include "base/stringprintf.h"

#include <cerrno>
#include <cstdio>
#include <cwchar>
#include <iterator>
#include <vector>

namespace base {

namespace {

// Longer texts are taken for a formatting failure rather than grown further.
constexpr size_t kMaxFormattedUnits = 32 * 1024 * 1024;

// This overload and the next let the templates pick the byte or wide formatter by character type.
int VsnprintfT(char* buffer, size_t size, const char* format, va_list ap) {
  return ::vsnprintf(buffer, size, format, ap);
}

int VsnprintfT(wchar_t* buffer,
               size_t size,
               const wchar_t* format,
               va_list ap) {
  return base::vswprintf(buffer, size, format, ap);
}

// Formats into |buffer| with a fresh copy of |ap|, which a va_list needs for
// every use.
template <typename Char>
int FormatOnce(Char* buffer, size_t size, const Char* format, va_list ap) {
  va_list ap_copy;
  va_copy(ap_copy, ap);
  // A successful call need not reset errno, so an old value could pass for an error when
  // StringAppendVT inspects it after a negative result.
  errno = 0;
  int result = VsnprintfT(buffer, size, format, ap_copy);
  va_end(ap_copy);
  return result;
}

// Tries the stack buffer first and moves to the heap only when the text does not fit.
template <typename StringType>
void StringAppendVT(StringType* dst,
                    const typename StringType::value_type* format,
                    va_list ap) {
  typedef typename StringType::value_type Char;

  Char stack_buf[1024];
  int result = FormatOnce(stack_buf, std::size(stack_buf), format, ap);
  // The result leaves out the terminator, so 1023 is the longest text that fits here and 1024
  // already means a cut.
  if (result >= 0 && static_cast<size_t>(result) < std::size(stack_buf)) {
    dst->append(stack_buf, result);
    return;
  }

  size_t length = std::size(stack_buf);
  for (;;) {
    if (result < 0) {
      // The wide formatter reports a short buffer only as -1, so grow until
      // the text fits; any other error will not go away.
      if (errno != 0 && errno != EOVERFLOW)
        return;
      // The needed size is unknown, so it doubles from 1024 to 2048 and on; past
      // kMaxFormattedUnits the loop gives up, which also ends it for errors that look like a short
      // buffer.
      length *= 2;
    } else {
      // The byte formatter reports the length it needs: 1500 leads to a buffer of 1501, and the
      // next pass fits.
      length = static_cast<size_t>(result) + 1;
    }
    if (length > kMaxFormattedUnits)
      return;

    std::vector<Char> heap_buf(length);
    result = FormatOnce(heap_buf.data(), length, format, ap);
    if (result >= 0 && static_cast<size_t>(result) < length) {
      dst->append(heap_buf.data(), result);
      return;
    }
  }
}

}  // namespace

int snprintf(char* buffer, size_t size, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  int result = ::vsnprintf(buffer, size, format, ap);
  va_end(ap);
  return result;
}

int vswprintf(wchar_t* buffer,
              size_t size,
              const wchar_t* format,
              va_list args) {
  return ::vswprintf(buffer, size, format, args);
}

std::string StringPrintf(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  std::string result;
  StringAppendV(&result, format, ap);
  va_end(ap);
  return result;
}

std::wstring StringPrintf(const wchar_t* format, ...) {
  va_list ap;
  va_start(ap, format);
  std::wstring result;
  StringAppendV(&result, format, ap);
  va_end(ap);
  return result;
}

// Only copies of ap are consumed, so the caller can use it again and still has to call va_end.
std::string StringPrintV(const char* format, va_list ap) {
  std::string result;
  StringAppendV(&result, format, ap);
  return result;
}

const std::string& SStringPrintf(std::string* dst, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  // Clearing comes before formatting, so the arguments must not point into dst.
  dst->clear();
  StringAppendV(dst, format, ap);
  va_end(ap);
  return *dst;
}

const std::wstring& SStringPrintf(std::wstring* dst,
                                  const wchar_t* format,
                                  ...) {
  va_list ap;
  va_start(ap, format);
  dst->clear();
  StringAppendV(dst, format, ap);
  va_end(ap);
  return *dst;
}

void StringAppendF(std::string* dst, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  StringAppendV(dst, format, ap);
  va_end(ap);
}

void StringAppendF(std::wstring* dst, const wchar_t* format, ...) {
  va_list ap;
  va_start(ap, format);
  StringAppendV(dst, format, ap);
  va_end(ap);
}

void StringAppendV(std::string* dst, const char* format, va_list ap) {
  StringAppendVT(dst, format, ap);
}

void StringAppendV(std::wstring* dst, const wchar_t* format, va_list ap) {
  StringAppendVT(dst, format, ap);
}

}  // namespace base
