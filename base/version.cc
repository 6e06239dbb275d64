/*
 * Builds dotted versions from numbers or text and compares them component by component. Both
 * factories fill a new object and hand it over only when complete; InitFromString may leave some
 * components behind when it fails, so its half-filled object is dropped. Components past the end
 * read as 0, which lets versions of different lengths be compared.
 */
#include "base/version.h"

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "base/string_number_conversions.h"
#include "base/string_split.h"

namespace base {

namespace {

// Reads one decimal integer the way the formatted-input pattern "%d" does
// (leading blanks, a sign, trailing text accepted), but range-checked.
bool ScanInt(const std::string& text, int* output) {
  *output = 0;
  // strtol sets errno on overflow but never clears it, so an old ERANGE would reject a good
  // number.
  errno = 0;
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  if (end == text.c_str() || errno == ERANGE || value < INT32_MIN ||
      value > INT32_MAX)
    return false;
  *output = static_cast<int>(value);
  return true;
}

}  // namespace

Version::Version() = default;

Version* Version::GetVersionFromComponents(unsigned short major,
                                           unsigned short minor,
                                           unsigned short patch,
                                           unsigned short build) {
  auto version = std::make_unique<Version>();
  version->components_.push_back(major);
  // Parts 2, 0, 65535, 0 give "2.0": the loop stops at patch and ignores build.
  for (unsigned short part : {minor, patch, build}) {
    if (part == 65535)
      break;
    version->components_.push_back(part);
  }
  version->is_valid_ = true;
  return version.release();
}

Version* Version::GetVersionFromString(const std::string& version_str) {
  auto version = std::make_unique<Version>();
  if (!version->InitFromString(version_str))
    return nullptr;
  return version.release();
}

bool Version::InitFromString(const std::string& version_str) {
  std::vector<std::string> numbers;
  SplitString(version_str, '.', &numbers);
  for (const std::string& piece : numbers) {
    int num;
    // Printing the number back rejects what ScanInt lets through: "01" and "1a" both read as 1,
    // yet neither equals "1".
    if (!ScanInt(piece, &num) || num < 0 || num > 65535 ||
        piece != IntToString(num))
      return false;
    components_.push_back(static_cast<uint16_t>(num));
  }
  is_valid_ = true;
  return true;
}

int Version::GetInt() const {
  // Unsigned, so that a major number above 2147 wraps rather than overflows.
  return static_cast<int>(uint32_t{major()} * 1000000u +
                          uint32_t{minor()} * 1000u + patch());
}

std::string Version::GetString() const {
  std::string text;
  for (size_t i = 0; i < components_.size(); ++i) {
    if (i)
      text += '.';
    text += IntToString(components_[i]);
  }
  return text;
}

int Version::CompareTo(const Version& other) const {
  const size_t count = std::max(components_.size(), other.components_.size());
  // The first difference decides, by number and not by text: 1.10 is above 1.9.
  for (size_t i = 0; i < count; ++i) {
    if (Component(i) != other.Component(i))
      return Component(i) > other.Component(i) ? 1 : -1;
  }
  return 0;
}

int Version::CompareToString(const std::string& version_str) const {
  std::unique_ptr<Version> other(GetVersionFromString(version_str));
  return other ? CompareTo(*other) : 0;
}

}  // namespace base
