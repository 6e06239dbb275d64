// printf-style formatting into std::string and std::wstring, and the bounded
// base::snprintf / base::vswprintf. Used for file names, log lines and
// version text. All functions are reentrant and run on any thread.
#ifndef BASE_STRINGPRINTF_H_
#define BASE_STRINGPRINTF_H_

#include <cstdarg>
#include <cstddef>
#include <string>

#define BASE_PRINTF_FORMAT(format_param, dots_param) \
  __attribute__((format(printf, format_param, dots_param)))

namespace base {

// The standard vsnprintf into |buffer|; returns its result.
int snprintf(char* buffer, size_t size, const char* format, ...)
    BASE_PRINTF_FORMAT(3, 4);
// The standard vswprintf into |buffer|; returns its result (-1 when the text
// does not fit or cannot be formatted).
int vswprintf(wchar_t* buffer,
              size_t size,
              const wchar_t* format,
              va_list args);

// The formatted text, or an empty string when it cannot be formatted.
std::string StringPrintf(const char* format, ...) BASE_PRINTF_FORMAT(1, 2);
std::wstring StringPrintf(const wchar_t* format, ...);
std::string StringPrintV(const char* format, va_list ap);

// Clears |dst|, formats into it and returns it.
const std::string& SStringPrintf(std::string* dst, const char* format, ...)
    BASE_PRINTF_FORMAT(2, 3);
const std::wstring& SStringPrintf(std::wstring* dst,
                                  const wchar_t* format,
                                  ...);

// Append the formatted text to |dst|; a text that cannot be formatted (an
// encoding error, or longer than 32 Mi units) leaves |dst| unchanged.
void StringAppendF(std::string* dst, const char* format, ...)
    BASE_PRINTF_FORMAT(2, 3);
void StringAppendF(std::wstring* dst, const wchar_t* format, ...);
void StringAppendV(std::string* dst, const char* format, va_list ap);
void StringAppendV(std::wstring* dst, const wchar_t* format, va_list ap);

}  // namespace base

#endif  // BASE_STRINGPRINTF_H_
