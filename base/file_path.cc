/*
 * Takes paths apart, joins them and compares names, all on plain byte strings. DirName and
 * BaseName first strip trailing separators, GetComponents repeats DirName until the path stops
 * changing, and AppendRelativePath and ReferencesParent work on its lists. The extension methods
 * share ExtensionSeparatorPosition. CompareIgnoreCase decomposes both names through ICU, then
 * walks them in step, folding code points through a table built on first use and only read
 * afterwards; when either name yields no decomposed text, both are compared as bytes.
 */
#include "base/file_path.h"

#include <time.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <cstdint>

#include "base/basictypes.h"
#include "base/pickle.h"
#include "base/string_util.h"
#include "base/stringprintf.h"
#include "base/sys_string_conversions.h"

// Searches treat this string as a set, but IsSeparator and Append use its first character only, so
// a second separator would need changes there.
const char FilePath::kSeparators[] = "/";
const char FilePath::kCurrentDirectory[] = ".";
const char FilePath::kParentDirectory[] = "..";
const char FilePath::kExtensionSeparator = '.';

namespace {

// Final extensions that may carry a short first extension ("a.tar.gz").
const char* const kCommonDoubleExtensions[] = {"gz", "z", "bz2"};

// Where the extension of name starts, or npos when it has none.
std::string::size_type ExtensionSeparatorPosition(const std::string& name) {
  // Without this test ".." would get the extension "." from its last dot.
  if (name == FilePath::kCurrentDirectory ||
      name == FilePath::kParentDirectory) {
    return std::string::npos;
  }
  const std::string::size_type last_dot =
      name.rfind(FilePath::kExtensionSeparator);
  // A leading dot counts, so ".profile" is all extension. Returning here also keeps last_dot - 1
  // below from wrapping around.
  if (last_dot == std::string::npos || last_dot == 0) {
    return last_dot;
  }
  const std::string last_extension = name.substr(last_dot + 1);
  for (const char* double_extension : kCommonDoubleExtensions) {
    if (!LowerCaseEqualsASCII(last_extension, double_extension)) {
      continue;
    }
    // In "a.tar.gz" the dots are at 1 and 5; their distance of 4 lies within 2 to 5, which allows
    // one to four characters between them, so the extension starts at 1. "a.longer.gz" has a
    // distance of 7 and "a..gz" of 1, so both keep just ".gz".
    const std::string::size_type penultimate_dot =
        name.rfind(FilePath::kExtensionSeparator, last_dot - 1);
    // RemoveExtension passes a whole path, so the earlier dot may belong to a directory: in
    // "dir.x/file.gz" it is at 3, before the separator at 5, and must not count.
    const std::string::size_type last_separator =
        name.find_last_of(FilePath::kSeparators, last_dot - 1);
    if (penultimate_dot != std::string::npos &&
        (last_separator == std::string::npos ||
         penultimate_dot > last_separator) &&
        last_dot - penultimate_dot >= 2 && last_dot - penultimate_dot <= 5) {
      return penultimate_dot;
    }
  }
  return last_dot;
}

// Judges the last component, so "a/.." is special too. Callers return the empty path for these,
// which have no name to put a suffix or extension on.
bool IsEmptyOrSpecialCase(const std::string& path) {
  const std::string base = FilePath(path).BaseName().value();
  return path.empty() || base == FilePath::kCurrentDirectory ||
         base == FilePath::kParentDirectory;
}

bool AreAllSeparators(const std::string& input) {
  return input.find_first_not_of(FilePath::kSeparators) == std::string::npos;
}

// The case-folding table of the HFS Plus file system's name comparison: 256
// entries indexed by a code point's high byte that give the start of that
// byte's 256-entry sub-table (0: the block folds to itself), then the
// sub-tables, whose entries give the folded code point (0: ignorable).
const size_t kCaseFoldingTableSize = 2816;
typedef std::array<uint16, kCaseFoldingTableSize> CaseFoldingTable;

// The blocks the table folds, in table order.
const uint8 kFoldedBlocks[] = {0x00, 0x01, 0x03, 0x04, 0x05,
                               0x10, 0x20, 0x21, 0xFE, 0xFF};
// One index and ten sub-tables of 256 entries make 2816. A block added without raising the size
// stops the build here instead of running past the array.
static_assert(256 * (1 + std::size(kFoldedBlocks)) == kCaseFoldingTableSize);

// These become 0 in the table, which makes the reader go on to the next code point. They lie in
// blocks 0x20 and 0xFE; a range in a block that kFoldedBlocks lacks would have no effect.
bool IsIgnorable(UChar32 c) {
  return (c >= 0x200C && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x206A && c <= 0x206F) || c == 0xFEFF;
}

// The file system's table was made from Unicode 2.1 and does not change.
bool IsInUnicode21(UChar32 c) {
  UVersionInfo age;
  u_charAge(c, age);
  // ICU gives an unassigned code point the age 0, which must not pass as older than 2.1.
  return age[0] != 0 && (age[0] < 2 || (age[0] == 2 && age[1] <= 1));
}

// Names are decomposed before they are compared, so only characters without
// a canonical decomposition need a folded form.
uint16 FoldedCodePoint(UChar32 c, const icu::Normalizer2& nfd) {
  if (IsIgnorable(c)) {
    return 0;
  }
  icu::UnicodeString decomposition;
  // Unicode 2.1 lowered the Georgian capitals to the Mkhedruli letters; today
  // they lower to a script that did not exist then.
  const UChar32 lower = (c >= 0x10A0 && c <= 0x10C5) ? c + 0x30 : u_tolower(c);
  // U+00C6 has no decomposition and folds to U+00E6, while U+00C0 decomposes to "A" and an accent
  // and so stays itself. The 0xFFFF limit keeps the result within a 16-bit entry.
  if (lower != c && lower <= 0xFFFF &&
      !nfd.getDecomposition(c, decomposition) && IsInUnicode21(c) &&
      IsInUnicode21(lower)) {
    return static_cast<uint16>(lower);
  }
  return static_cast<uint16>(c);
}

CaseFoldingTable MakeCaseFoldingTable() {
  CaseFoldingTable table{};
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
  if (U_FAILURE(status)) {
    return table;  // No block folds: names compare unfolded.
  }
  // The index takes the first 256 entries, so block 0x00 gets offset 256 and block 0x01 gets 512.
  // No offset is 0, which leaves 0 free to mark a block that does not fold.
  uint16 sub_table = 256;
  for (uint8 block : kFoldedBlocks) {
    table[block] = sub_table;
    for (int low = 0; low < 256; ++low) {
      table[sub_table + low] = FoldedCodePoint((block << 8) | low, *nfd);
    }
    sub_table += 256;
  }
  return table;
}

const CaseFoldingTable& GetCaseFoldingTable() {
  static const CaseFoldingTable table = MakeCaseFoldingTable();
  return table;
}

// The next code point of string from *index that is not ignorable, folded;
// 0 at the end, negative for a malformed sequence.
int32 HFSReadNextNonIgnorableCodepoint(const std::string& string,
                                       size_t* index) {
  const CaseFoldingTable& table = GetCaseFoldingTable();
  const uint8* bytes = reinterpret_cast<const uint8*>(string.data());
  const int32 length = static_cast<int32>(string.size());
  int32 code_point = 0;
  // Both an ignorable code point and a zero byte give 0 and keep the loop going, so 0 is returned
  // only when the string is used up. A malformed sequence is negative and ends the loop at once.
  while (code_point == 0 && *index < string.size()) {
    const uint8 lead = bytes[*index];
    if (lead < 0x80) {
      code_point = lead;
      ++*index;
    } else if (lead >= 0xC0 && lead <= 0xFD) {
      // U8_NEXT moves position past at least one byte even when the sequence is ill-formed, and
      // then makes code_point negative.
      int32 position = static_cast<int32>(*index);
      U8_NEXT(bytes, position, length, code_point);
      *index = position;
    } else {
      // Step over the stray byte so that equal strays cannot stall the walk.
      ++*index;
      return -1;
    }
    if (code_point > 0 && code_point <= 0xFFFF) {
      // The high byte picks the sub-table and the low byte the entry: "A", U+0041, reads offset
      // 256 from table[0], then 0x61 from table[256 + 0x41].
      const uint16 sub_table = table[code_point >> 8];
      if (sub_table != 0) {
        code_point = table[sub_table + (code_point & 0xFF)];
      }
    }
  }
  return code_point;
}

// Tests "less" in both directions; if neither holds, the strings are equal. A proper prefix sorts
// first. The casts make bytes compare as unsigned, so 0xFF sorts after ASCII even where char is
// signed.
int CompareBytesIgnoringASCIICase(const std::string& string1,
                                  const std::string& string2) {
  const auto less = [](char a, char b) {
    return static_cast<uint8>(ToLowerASCII(a)) <
           static_cast<uint8>(ToLowerASCII(b));
  };
  if (std::lexicographical_compare(string1.begin(), string1.end(),
                                   string2.begin(), string2.end(), less)) {
    return -1;
  }
  if (std::lexicographical_compare(string2.begin(), string2.end(),
                                   string1.begin(), string1.end(), less)) {
    return 1;
  }
  return 0;
}

}  // namespace

FilePath::FilePath() = default;

FilePath::FilePath(const std::string& path) : path_(path) {}

FilePath::FilePath(const FilePath& that) = default;

FilePath& FilePath::operator=(const FilePath& that) = default;

FilePath::~FilePath() = default;

// Plain byte equality: "a" and "a/" differ, and so do "a" and "A".
bool FilePath::operator==(const FilePath& that) const {
  return path_ == that.path_;
}

bool FilePath::operator!=(const FilePath& that) const {
  return path_ != that.path_;
}

// static
bool FilePath::IsSeparator(char character) {
  return character == kSeparators[0];
}

bool FilePath::IsAbsolute() const {
  return !path_.empty() && IsSeparator(path_[0]);
}

// Cuts the stripped path at its last separator but keeps a root whole: "/a" is cut to one
// character and "//a" to two.
FilePath FilePath::DirName() const {
  FilePath new_path(path_);
  new_path.StripTrailingSeparatorsInternal();
  const std::string::size_type last_separator =
      new_path.path_.find_last_of(kSeparators);
  if (last_separator == std::string::npos) {
    new_path.path_.resize(0);
  } else if (last_separator == 0) {
    new_path.path_.resize(1);
  } else if (last_separator == 1 && IsSeparator(new_path.path_[0])) {
    new_path.path_.resize(2);
  } else {
    new_path.path_.resize(last_separator);
  }
  // "/a//b" has been cut to "/a/" at this point, and this second strip makes it "/a".
  new_path.StripTrailingSeparatorsInternal();
  if (new_path.path_.empty()) {
    new_path.path_ = kCurrentDirectory;
  }
  return new_path;
}

FilePath FilePath::BaseName() const {
  FilePath new_path(path_);
  new_path.StripTrailingSeparatorsInternal();
  const std::string::size_type last_separator =
      new_path.path_.find_last_of(kSeparators);
  // In "/" and "//" the last separator is also the last character; erasing through it would leave
  // nothing, so the root stays.
  if (last_separator != std::string::npos &&
      last_separator < new_path.path_.size() - 1) {
    new_path.path_.erase(0, last_separator + 1);
  }
  return new_path;
}

std::string FilePath::Extension() const {
  const std::string base = BaseName().value();
  const std::string::size_type dot = ExtensionSeparatorPosition(base);
  if (dot == std::string::npos) {
    return std::string();
  }
  return base.substr(dot);
}

FilePath FilePath::RemoveExtension() const {
  if (Extension().empty()) {
    return *this;
  }
  // The base name has an extension, so the whole path has a dot.
  return FilePath(path_.substr(0, ExtensionSeparatorPosition(path_)));
}

FilePath FilePath::InsertBeforeExtension(const std::string& suffix) const {
  // Tested before the special cases, so "." with an empty suffix comes back as "." and not as the
  // empty path.
  if (suffix.empty()) {
    return *this;
  }
  if (IsEmptyOrSpecialCase(path_)) {
    return FilePath();
  }
  return FilePath(RemoveExtension().value() + suffix + Extension());
}

FilePath FilePath::InsertBeforeExtensionASCII(
    const base::StringPiece& suffix) const {
  return InsertBeforeExtension(std::string(suffix.data(), suffix.size()));
}

FilePath FilePath::ReplaceExtension(const std::string& extension) const {
  if (IsEmptyOrSpecialCase(path_)) {
    return FilePath();
  }
  FilePath no_extension = RemoveExtension();
  if (extension.empty() || extension == std::string(1, kExtensionSeparator)) {
    return no_extension;
  }
  std::string path = no_extension.value();
  if (extension[0] != kExtensionSeparator) {
    path.push_back(kExtensionSeparator);
  }
  path.append(extension);
  return FilePath(path);
}

bool FilePath::MatchesExtension(const std::string& extension) const {
  const std::string current_extension = Extension();
  if (current_extension.size() != extension.size()) {
    return false;
  }
  return CompareIgnoreCase(extension, current_extension) == 0;
}

FilePath FilePath::Append(const std::string& component) const {
  if (path_ == kCurrentDirectory) {
    return FilePath(component);
  }
  FilePath new_path(path_);
  new_path.StripTrailingSeparatorsInternal();
  // Stripping has turned "a//" into "a", so exactly one separator joins it to "b". A root still
  // ends in its own separator and gets no second one, and an empty component adds none.
  if (!component.empty() && !new_path.path_.empty() &&
      !IsSeparator(new_path.path_.back())) {
    new_path.path_.push_back(kSeparators[0]);
  }
  new_path.path_.append(component);
  return new_path;
}

FilePath FilePath::Append(const FilePath& component) const {
  return Append(component.value());
}

FilePath FilePath::AppendASCII(const base::StringPiece& component) const {
  return Append(std::string(component.data(), component.size()));
}

void FilePath::GetComponents(std::vector<std::string>* components) const {
  if (!components) {
    return;
  }
  components->clear();
  if (path_.empty()) {
    return;
  }
  FilePath current = *this;
  // Repeated DirName calls settle at "/", "//" or ".", which ends the loop. "/a//b" goes to "/a"
  // and then "/", pushing "b" and "a" on the way; the list is reversed at the end.
  for (FilePath parent = current.DirName(); current != parent;
       parent = current.DirName()) {
    const std::string base = current.BaseName().value();
    // "///" has both the base name "/" and the parent "/", so without this test the root would be
    // listed twice.
    if (!AreAllSeparators(base)) {
      components->push_back(base);
    }
    current = parent;
  }
  // What remains is the root of an absolute path, or "." for a relative one.
  const std::string root = current.BaseName().value();
  if (!root.empty() && root != kCurrentDirectory) {
    components->push_back(root);
  }
  std::reverse(components->begin(), components->end());
}

bool FilePath::ReferencesParent() const {
  std::vector<std::string> components;
  GetComponents(&components);
  return std::find(components.begin(), components.end(), kParentDirectory) !=
         components.end();
}

bool FilePath::AppendRelativePath(const FilePath& child, FilePath* path) const {
  std::vector<std::string> parent_components;
  std::vector<std::string> child_components;
  GetComponents(&parent_components);
  child.GetComponents(&child_components);
  // The size test rules out equal paths and keeps std::equal from reading past the end of the
  // child's list. "" and "." have no components and are the parent of nothing.
  if (parent_components.empty() ||
      parent_components.size() >= child_components.size()) {
    return false;
  }
  if (!std::equal(parent_components.begin(), parent_components.end(),
                  child_components.begin())) {
    return false;
  }
  if (path) {
    for (size_t i = parent_components.size(); i < child_components.size();
         ++i) {
      *path = path->Append(child_components[i]);
    }
  }
  return true;
}

bool FilePath::IsParent(const FilePath& child) const {
  return AppendRelativePath(child, nullptr);
}

FilePath FilePath::StripTrailingSeparators() const {
  FilePath new_path(path_);
  new_path.StripTrailingSeparatorsInternal();
  return new_path;
}

// The first character is never removed, so "/" survives. "//" breaks off at pos 2 at once, while
// "///" is first stripped at pos 3, which last_stripped records, and so goes on down to "/".
void FilePath::StripTrailingSeparatorsInternal() {
  std::string::size_type last_stripped = std::string::npos;
  for (std::string::size_type pos = path_.size();
       pos > 1 && IsSeparator(path_[pos - 1]); --pos) {
    // A leading "//" stays, unless it is what is left of a longer run.
    if (pos == 2 && last_stripped != 3 && IsSeparator(path_[0])) {
      break;
    }
    path_.resize(pos - 1);
    last_stripped = pos;
  }
}

std::wstring FilePath::ToWStringHack() const {
  return base::SysNativeMBToWide(path_);
}

// static
FilePath FilePath::FromWStringHack(const std::wstring& wstring) {
  return FilePath(base::SysWideToNativeMB(wstring));
}

bool FilePath::WriteToPickle(Pickle* pickle) const {
  return WriteStringTypeToPickle(pickle, path_);
}

bool FilePath::ReadFromPickle(const Pickle* pickle, void** iter) {
  // Read into a local, so path_ is replaced only after a successful read.
  std::string path;
  if (!ReadStringTypeFromPickle(pickle, iter, &path)) {
    return false;
  }
  path_ = path;
  return true;
}

// static
bool FilePath::WriteStringTypeToPickle(Pickle* pickle,
                                       const std::string& path) {
  return pickle->WriteString(path);
}

// static
bool FilePath::ReadStringTypeFromPickle(const Pickle* pickle,
                                        void** iter,
                                        std::string* path) {
  return pickle->ReadString(iter, path);
}

// static
int FilePath::CompareIgnoreCase(const std::string& string1,
                                const std::string& string2) {
  // Empty names are settled here, so that an empty decomposed form below can signal that there is
  // no text to compare.
  if (string1.empty()) {
    return string2.empty() ? 0 : -1;
  }
  if (string2.empty()) {
    return 1;
  }
  const std::string hfs1 = GetHFSDecomposedForm(string1);
  const std::string hfs2 = GetHFSDecomposedForm(string2);
  if (!hfs1.empty() && !hfs2.empty()) {
    return HFSFastUnicodeCompare(hfs1, hfs2);
  }
  // Not Unicode text, or nothing left before a zero byte: bytes are all
  // there is to compare.
  return CompareBytesIgnoringASCIICase(string1, string2);
}

// static
std::string FilePath::GetHFSDecomposedForm(const std::string& string) {
  // U8_NEXT indexes with an int32, so a longer string is refused before its size is narrowed.
  if (string.size() > INT32_MAX) {
    return std::string();
  }
  const uint8* bytes = reinterpret_cast<const uint8*>(string.data());
  const int32 length = static_cast<int32>(string.size());
  // fromUTF8 would put U+FFFD in place of ill-formed bytes and hide them, so the text is checked
  // before it is converted.
  for (int32 index = 0; index < length;) {
    UChar32 code_point;
    U8_NEXT(bytes, index, length, code_point);
    if (code_point < 0) {
      return std::string();
    }
  }
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
  if (U_FAILURE(status)) {
    return std::string();
  }
  const icu::UnicodeString decomposed =
      nfd->normalize(icu::UnicodeString::fromUTF8(string), status);
  if (U_FAILURE(status)) {
    return std::string();
  }
  std::string result;
  decomposed.toUTF8String(result);
  return result.substr(0, result.find('\0'));
}

// static
int FilePath::HFSFastUnicodeCompare(const std::string& string1,
                                    const std::string& string2) {
  size_t index1 = 0;
  size_t index2 = 0;
  // Each call consumes at least one byte or reports the end, so the loop finishes even when both
  // sides keep returning the same negative value. A string that ends first gives 0 and sorts
  // before the longer one, as "ab" before "abc"; a malformed sequence sorts below even the end.
  for (;;) {
    const int32 code_point1 =
        HFSReadNextNonIgnorableCodepoint(string1, &index1);
    const int32 code_point2 =
        HFSReadNextNonIgnorableCodepoint(string2, &index2);
    if (code_point1 != code_point2) {
      return code_point1 < code_point2 ? -1 : 1;
    }
    if (code_point1 == 0) {
      return 0;
    }
  }
}

// static
std::string FilePath::FileNameFromCurrentDateTime(
    const std::string& prefix,
    const std::string& suffix,
    const std::string& extension) {
  // localtime_r is not required to read the TZ variable itself, so tzset does that first.
  tzset();
  const time_t now = time(nullptr);
  tm local;
  localtime_r(&now, &local);
  // tm_year counts from 1900 and tm_mon from 0. The finest unit is a second, so two calls with the
  // same arguments within one second give the same name.
  return base::StringPrintf(
      "%s%s%04d-%02d-%02d_%02d-%02d-%02d%s%s%s%s", prefix.c_str(),
      prefix.empty() ? "" : "_", local.tm_year + 1900, local.tm_mon + 1,
      local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
      suffix.empty() ? "" : "_", suffix.c_str(), extension.empty() ? "" : ".",
      extension.c_str());
}
