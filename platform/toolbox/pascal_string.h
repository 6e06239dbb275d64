// Pascal strings: a length byte followed by the characters, no terminator.
#ifndef PLATFORM_TOOLBOX_PASCAL_STRING_H_
#define PLATFORM_TOOLBOX_PASCAL_STRING_H_

#include <cstddef>
#include <string>

namespace toolbox {

// Copies text into out, a Pascal string of capacity bytes (length byte
// included), cutting it to what fits.
void CopyCStringToPascal(const char* text, unsigned char* out, size_t capacity);
std::string PascalToString(const unsigned char* pascal);

}  // namespace toolbox

#endif  // PLATFORM_TOOLBOX_PASCAL_STRING_H_
