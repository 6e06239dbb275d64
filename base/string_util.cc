/*
 * Tests, trims, joins, rewrites, truncates and matches text held as bytes, wide units or 16-bit
 * units. The work is done by templates in the unnamed namespace, and the public overloads mainly
 * pick the unit type, the whitespace table or a flag for them. Validation and truncation of UTF-8
 * share one decoder with the pattern matcher, which takes its character reader as an argument and
 * so runs the same code over 16-bit text. The file keeps no changing state: the whitespace tables
 * are constants, and the shared empty strings are built once on first use.
 */
#include "base/string_util.h"

#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cwchar>
#include <type_traits>

// One list feeds both tables below, so the wide and the 16-bit forms agree on what whitespace is.
// Each value must fit in a single 16-bit unit, because the tables are searched unit by unit.
#define WHITESPACE_UNICODE                                                    \
  0x0009, 0x000A, 0x000B, 0x000C, 0x000D, 0x0020, 0x0085, 0x00A0, 0x1680,     \
      0x180E, 0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007, \
      0x2008, 0x2009, 0x200A, 0x200C, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000

// The closing zero is needed in these tables: the searches take them as terminated strings and
// find their length by it.
const wchar_t kWhitespaceWide[] = {WHITESPACE_UNICODE, 0};
const char16 kWhitespaceUTF16[] = {WHITESPACE_UNICODE, 0};
// No entry is above 0x7F, so trimming UTF-8 text with this table cannot cut into a multi-byte
// character.
const char kWhitespaceASCII[] = {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x20, 0};

namespace {

struct EmptyStrings {
  const std::string s;
  const std::wstring ws;
  const string16 s16;

  static const EmptyStrings& Get() {
    // Built on the first call rather than at program start, so static initializers elsewhere can
    // use it too. Later calls return the same object, which lets the accessors hand out references
    // instead of copies.
    static const EmptyStrings instance;
    return instance;
  }
};

template <typename Char>
bool IsASCIIUnits(const Char* s, size_t n) {
  // Plain char may be signed. Byte 0xE9 would then be -23 and pass the test against 0x7F; as an
  // unsigned unit it is 233 and fails.
  typedef typename std::make_unsigned<Char>::type Unit;
  return std::all_of(s, s + n,
                     [](Char c) { return static_cast<Unit>(c) <= 0x7F; });
}

template <typename Char>
bool EqualIgnoringASCIICase(Char a, Char b) {
  // Both sides are folded, so either may hold capitals. DoLowerCaseEqualsASCII folds only its
  // first text.
  return ToLowerASCII(a) == ToLowerASCII(b);
}

// Compares the units of search with those of str from position at.
template <typename STR>
bool MatchesAt(const STR& str,
               size_t at,
               const STR& search,
               bool case_sensitive) {
  // The length test must come first, or the subtraction would wrap round for a search longer than
  // str. With str "abc" and search "bc" the last position allowed is 1. An empty search matches at
  // any position up to the end.
  if (search.size() > str.size() || at > str.size() - search.size())
    return false;
  if (case_sensitive)
    return std::equal(search.begin(), search.end(), str.begin() + at);
  return std::equal(search.begin(), search.end(), str.begin() + at,
                    EqualIgnoringASCIICase<typename STR::value_type>);
}

template <typename STR>
bool EndsWithT(const STR& str, const STR& search, bool case_sensitive) {
  // The same wrap is avoided here: the start position is computed only once search is known to
  // fit.
  return search.size() <= str.size() &&
         MatchesAt(str, str.size() - search.size(), search, case_sensitive);
}

// Lowers only the text in the range, so b must already be lower case: "ABC" equals "abc", but
// "abc" does not equal "ABC".
template <typename Iter>
bool DoLowerCaseEqualsASCII(Iter a_begin, Iter a_end, const char* b) {
  for (Iter it = a_begin; it != a_end; ++it, ++b) {
    // Testing for the end of b first keeps the loop from running past its terminator when the
    // range is longer.
    if (!*b || ToLowerASCII(*it) != *b)
      return false;
  }
  // The range is used up; b must be too, or "ab" would equal "abc".
  return *b == 0;
}

template <typename STR>
std::string ToASCIIT(const STR& str) {
  // Each unit gives exactly one byte, its low eight bits, with no range check: U+00E9 becomes
  // 0xE9, and U+0141 becomes 0x41, the letter A. WideToLatin1 tests the range before it comes
  // here.
  std::string out;
  out.reserve(str.size());
  for (auto c : str)
    out.push_back(static_cast<char>(c));
  return out;
}

template <typename STR>
TrimPositions TrimStringT(const STR& input,
                          const typename STR::value_type trim_chars[],
                          TrimPositions positions,
                          STR* output) {
  // Wraps round for empty input, which is harmless because the empty test below returns before the
  // value is used.
  const size_t last_char = input.size() - 1;
  const size_t first_good =
      (positions & TRIM_LEADING) ? input.find_first_not_of(trim_chars) : 0;
  const size_t last_good = (positions & TRIM_TRAILING)
                               ? input.find_last_not_of(trim_chars)
                               : last_char;
  // A search that finds nothing means the input holds only trim characters. The sides asked for
  // are then reported as trimmed, whereas an empty input reports none.
  if (input.empty() || first_good == STR::npos || last_good == STR::npos) {
    const bool was_empty = input.empty();  // output may be &input.
    output->clear();
    return was_empty ? TRIM_NONE : positions;
  }
  *output = input.substr(first_good, last_good - first_good + 1);
  // Uses only positions taken before the assignment, since input may be the string just
  // overwritten. For "  ab " trimmed on both sides, first_good is 2, last_good 3 and last_char 4,
  // so both flags are set.
  return static_cast<TrimPositions>(
      (first_good ? TRIM_LEADING : TRIM_NONE) |
      (last_good != last_char ? TRIM_TRAILING : TRIM_NONE));
}

template <typename STR>
STR JoinStringT(const std::vector<STR>& parts,
                typename STR::value_type separator) {
  STR result;
  for (size_t i = 0; i < parts.size(); ++i) {
    // The separator goes before each part but the first, so empty parts survive: "a", "" and "b"
    // joined at ',' give "a,,b". No parts and one empty part both give the empty text.
    if (i)
      result.push_back(separator);
    result.append(parts[i]);
  }
  return result;
}

// Neither a surrogate nor a non-character, and inside the code space.
bool IsValidCharacter(int32 code_point) {
  // The gaps leave out the surrogates and U+FDD0 to U+FDEF. The mask catches the last two code
  // points of each plane: 0x1FFFE and 0x1FFFF both become 0xFFFE. A negative result from the
  // decoder fails all three ranges, so callers need no separate test for malformed text.
  return (code_point >= 0 && code_point < 0xD800) ||
         (code_point >= 0xE000 && code_point < 0xFDD0) ||
         (code_point > 0xFDEF && code_point <= 0x10FFFF &&
          (code_point & 0xFFFE) != 0xFFFE);
}

// Decodes the character at *index and moves past it; negative when the
// sequence there is malformed.
int32 ReadUTF8(const char* s, size_t* index, size_t length) {
  int32 code_point;
  // The macro reads the first byte without a bounds test, so *index must be below length. It moves
  // the index on malformed bytes as well, which keeps loops over bad text from standing still.
  U8_NEXT(reinterpret_cast<const uint8*>(s), *index, length, code_point);
  return code_point;
}

bool IsWhitespace(wchar_t c) {
  // The table's terminator makes a zero unit count as whitespace.
  return std::wcschr(kWhitespaceWide, c) != nullptr;
}

template <typename STR>
STR CollapseWhitespaceT(const STR& text, bool trim_sequences_with_line_breaks) {
  STR result;
  result.reserve(text.size());
  // Starting as if inside an already trimmed run drops leading whitespace.
  bool in_whitespace = true;
  // True while the current run has no space in result that could be taken back; it guards both
  // pop_back calls below.
  bool already_trimmed = true;
  for (const auto c : text) {
    if (!IsWhitespace(static_cast<wchar_t>(c))) {
      result.push_back(c);
      in_whitespace = false;
      already_trimmed = false;
      continue;
    }
    // Only the first unit of a run writes a space, so a run of any length or kind becomes one ' '.
    if (!in_whitespace) {
      result.push_back(' ');
      in_whitespace = true;
    }
    // Takes back the space of a run that holds a line break. The rest of the run adds nothing,
    // because in_whitespace stays true: "a \n b" becomes "ab" with the flag and "a b" without it.
    if (trim_sequences_with_line_breaks && !already_trimmed &&
        (c == '\n' || c == '\r')) {
      result.pop_back();
      already_trimmed = true;
    }
  }
  // Text that ends in whitespace has one space too many, unless a line break already removed it.
  if (in_whitespace && !already_trimmed)
    result.pop_back();
  return result;
}

template <typename STR>
bool RemoveCharsT(const STR& input,
                  const typename STR::value_type remove_chars[],
                  STR* output) {
  const STR remove(remove_chars);
  // Collecting into a separate string lets output be the same object as input. For the same reason
  // the sizes are compared before the assignment.
  STR kept;
  kept.reserve(input.size());
  for (const auto c : input) {
    if (remove.find(c) == STR::npos)
      kept.push_back(c);
  }
  const bool removed = kept.size() != input.size();
  *output = std::move(kept);
  return removed;
}

template <typename STR>
void ReplaceAfterOffsetT(STR* str,
                         size_t start_offset,
                         const STR& find_this,
                         const STR& replace_with,
                         bool replace_all) {
  // An empty find_this would match forever at the same place.
  if (find_this.empty() || start_offset >= str->size())
    return;
  // The search resumes after the inserted text, so replacing "a" by "aa" ends, turning "aaa" into
  // six letters. A match formed across the seam is not seen: removing "ab" from "aabb" leaves
  // "ab".
  for (size_t at = str->find(find_this, start_offset); at != STR::npos;
       at = str->find(find_this, at)) {
    str->replace(at, find_this.size(), replace_with);
    if (!replace_all)
      return;
    at += replace_with.size();
  }
}

// Ties an output position to its placeholder, so that positions can be reported in placeholder
// order even when the format uses another order.
struct ReplacementOffset {
  ReplacementOffset(size_t parameter, size_t offset)
      : parameter(parameter), offset(offset) {}

  size_t parameter;  // The placeholder's index, 0-based.
  size_t offset;     // Where its replacement starts in the output.
};

bool CompareParameter(const ReplacementOffset& a, const ReplacementOffset& b) {
  // Ignores the offset, so two uses of one placeholder count as equal in the sorted insertion.
  return a.parameter < b.parameter;
}

template <typename FormatChar, typename STR>
STR ReplaceStringPlaceholdersT(const FormatChar* format,
                               size_t format_size,
                               const std::vector<STR>& subst,
                               std::vector<size_t>* offsets) {
  // Room enough if each placeholder occurs at most once; repeated ones may make the string grow
  // further.
  size_t reserve = format_size;
  for (const STR& s : subst)
    reserve += s.size();
  STR formatted;
  formatted.reserve(reserve);
  std::vector<ReplacementOffset> r_offsets;
  for (size_t i = 0; i < format_size; ++i) {
    if (format[i] != '$') {
      formatted.push_back(format[i]);
      continue;
    }
    // A single '$' at the very end is dropped.
    if (i + 1 == format_size)
      break;
    if (format[i + 1] == '$') {
      // A run of n dollars gives n - 1, and what follows is plain text: "$$1" becomes "$1" and is
      // not replaced.
      for (; i + 1 < format_size && format[i + 1] == '$'; ++i)
        formatted.push_back('$');
      continue;
    }
    ++i;
    // Digits other than 1 to 9 and letters wrap to indices that match nothing.
    const size_t index = static_cast<size_t>(static_cast<int32>(format[i]) -
                                             static_cast<int32>('1'));
    // The size of the output before the append is where the replacement will start. For "$2 $1"
    // with "x" and "yy" the output is "yy x" and the offsets are 3, 0: first the one for $1, then
    // the one for $2.
    if (offsets) {
      const ReplacementOffset r_offset(index, formatted.size());
      r_offsets.insert(std::lower_bound(r_offsets.begin(), r_offsets.end(),
                                        r_offset, CompareParameter),
                       r_offset);
    }
    // An index beyond the list inserts nothing, though its offset has been recorded. Only one unit
    // is read after the '$', so "$10" is $1 followed by a plain 0.
    if (index < subst.size())
      formatted.append(subst[index]);
  }
  if (offsets) {
    // Adds to whatever the caller's vector already holds.
    for (const ReplacementOffset& r_offset : r_offsets)
      offsets->push_back(r_offset.offset);
  }
  return formatted;
}

// Readers of one character for MatchPattern: a code point, negative when
// malformed, and the pointer moved past it.
int32 NextCharUTF8(const char** p, const char* end) {
  // The index counts from *p, so end - *p is the length left. *p must be before end, as the
  // decoder reads at least one unit.
  size_t i = 0;
  const int32 c = ReadUTF8(*p, &i, static_cast<size_t>(end - *p));
  *p += i;
  return c;
}

int32 NextCharUTF16(const char16** p, const char16* end) {
  size_t i = 0;
  int32 c;
  // U16_NEXT returns an unpaired surrogate as its own value, so in 16-bit text it is compared like
  // any other character.
  U16_NEXT(*p, i, static_cast<size_t>(end - *p), c);
  *p += i;
  return c;
}

template <typename Char>
bool IsWildcard(Char c) {
  return c == '*' || c == '?';
}

template <typename Char>
bool OnlyWildcards(const Char* pattern, const Char* end) {
  // Also true for an empty rest, which makes this the test for a pattern that can match nothing
  // more: '*' and '?' may both stand for no character.
  return std::all_of(pattern, end, IsWildcard<Char>);
}

// Advances both sides over their common literal start.
template <typename Char, typename Next>
void EatSameChars(const Char** pattern,
                  const Char* pattern_end,
                  const Char** eval,
                  const Char* eval_end,
                  Next next) {
  // Points at the backslash while the character after it is still to be compared, and is null
  // otherwise.
  const Char* escape = nullptr;
  while (*pattern != pattern_end && *eval != eval_end) {
    // Unescaped wildcards are left for MatchPatternT, so the pattern then points at one.
    if (!escape && IsWildcard(**pattern))
      return;
    if (!escape && **pattern == '\\') {
      escape = *pattern;
      ++*pattern;
      continue;
    }
    const Char* pattern_next = *pattern;
    const Char* eval_next = *eval;
    const int32 c = next(&pattern_next, pattern_end);
    // A malformed sequence in the pattern matches nothing, not even the same bytes in the text.
    if (c < 0 || c != next(&eval_next, eval_end)) {
      // An escaped character that does not match can match nowhere; back at
      // its escape the pattern fails.
      if (escape)
        *pattern = escape;
      return;
    }
    *pattern = pattern_next;
    *eval = eval_next;
    // A backslash covers one character only; the next wildcard is special again.
    escape = nullptr;
  }
}

template <typename Char, typename Next>
bool MatchPatternT(const Char* eval,
                   const Char* eval_end,
                   const Char* pattern,
                   const Char* pattern_end,
                   int depth,
                   Next next) {
  const int kMaxDepth = 16;
  // Each wildcard tried goes one level deeper, so this limit bounds the backtracking. A text that
  // could match only below level 16 is reported as not matching.
  if (depth > kMaxDepth)
    return false;
  EatSameChars(&pattern, pattern_end, &eval, eval_end, next);
  // With the text used up, the rest of the pattern must be able to match nothing.
  if (eval == eval_end)
    return OnlyWildcards(pattern, pattern_end);
  if (pattern == pattern_end)
    return false;
  const Char* rest = pattern + 1;
  if (*pattern == '?') {
    // '?' stands for zero or one character. The rest is tried here first, then after one whole
    // character: "a?c" matches both "ac" and "abc".
    if (MatchPatternT(eval, eval_end, rest, pattern_end, depth + 1, next))
      return true;
    next(&eval, eval_end);
    return MatchPatternT(eval, eval_end, rest, pattern_end, depth + 1, next);
  }
  if (*pattern == '*') {
    // Each unit, not each character: a start inside a character fails soon.
    for (; eval != eval_end; ++eval) {
      // '*' takes as little as it can: the rest is tried at the current position before the star
      // swallows another unit.
      if (MatchPatternT(eval, eval_end, rest, pattern_end, depth + 1, next))
        return true;
    }
    // Reached when no start worked, with the text now used up. A star at the end of the pattern
    // succeeds here by having swallowed everything.
    return OnlyWildcards(pattern, pattern_end);
  }
  // The pattern stands at a literal that differs from the text, or at the backslash of an escape
  // that did not match.
  return false;
}

// Both dst_size and the result count units, not bytes. The result is the full length of src, so a
// value of dst_size or more tells the caller that the copy was cut. src must be terminated even
// when it does not fit.
template <typename Char>
size_t lcpyT(Char* dst, const Char* src, size_t dst_size) {
  for (size_t i = 0; i < dst_size; ++i) {
    if ((dst[i] = src[i]) == 0)
      return i;
  }
  // No terminator was among the first dst_size units, so the last one copied gives way to it.
  // Copying "abcd" into three units leaves "ab" and returns 4.
  if (dst_size != 0)
    dst[dst_size - 1] = 0;
  // The units before this index are known to be non-zero, so counting goes on from here. With
  // dst_size 0 it starts at the beginning, and dst is never touched.
  size_t length = dst_size;
  while (src[length])
    ++length;
  return length;
}

}  // namespace

const std::string& EmptyString() {
  return EmptyStrings::Get().s;
}

const std::wstring& EmptyWString() {
  return EmptyStrings::Get().ws;
}

const string16& EmptyString16() {
  return EmptyStrings::Get().s16;
}

bool IsStringASCII(const std::wstring& str) {
  return IsASCIIUnits(str.data(), str.size());
}

bool IsStringASCII(const string16& str) {
  return IsASCIIUnits(str.data(), str.size());
}

bool IsStringASCII(const base::StringPiece& str) {
  return IsASCIIUnits(str.data(), str.size());
}

bool IsString8Bit(const std::wstring& str) {
  return std::all_of(str.begin(), str.end(),
                     [](wchar_t c) { return static_cast<int32>(c) <= 255; });
}

bool IsStringUTF8(const std::string& str) {
  size_t i = 0;
  while (i < str.size()) {
    // Stricter than well-formedness: a correctly encoded non-character such as U+FFFF is refused
    // as well. A zero byte is accepted, and empty text is valid.
    if (!IsValidCharacter(ReadUTF8(str.data(), &i, str.size())))
      return false;
  }
  return true;
}

bool ContainsOnlyWhitespaceASCII(const std::string& str) {
  // Only these four count here; a vertical tab or form feed, though listed in kWhitespaceASCII,
  // makes the result false. Empty text gives true.
  return str.find_first_not_of(" \r\n\t") == std::string::npos;
}

bool ContainsOnlyWhitespace(const string16& str) {
  // A zero unit passes here, while the trimming functions stop at it, since their search does not
  // count the table's terminator as an entry.
  return std::all_of(str.begin(), str.end(), IsWhitespace);
}

bool ContainsOnlyChars(const std::string& input,
                       const std::string& characters) {
  return input.find_first_not_of(characters) == std::string::npos;
}

bool ContainsOnlyChars(const std::wstring& input,
                       const std::wstring& characters) {
  return input.find_first_not_of(characters) == std::wstring::npos;
}

bool ContainsOnlyChars(const string16& input, const string16& characters) {
  return input.find_first_not_of(characters) == string16::npos;
}

bool StartsWithASCII(const std::string& str,
                     const std::string& search,
                     bool case_sensitive) {
  return MatchesAt(str, 0, search, case_sensitive);
}

bool StartsWith(const std::wstring& str,
                const std::wstring& search,
                bool case_sensitive) {
  return MatchesAt(str, 0, search, case_sensitive);
}

bool StartsWith(const string16& str,
                const string16& search,
                bool case_sensitive) {
  return MatchesAt(str, 0, search, case_sensitive);
}

bool EndsWith(const std::string& str,
              const std::string& search,
              bool case_sensitive) {
  return EndsWithT(str, search, case_sensitive);
}

bool EndsWith(const std::wstring& str,
              const std::wstring& search,
              bool case_sensitive) {
  return EndsWithT(str, search, case_sensitive);
}

bool EndsWith(const string16& str,
              const string16& search,
              bool case_sensitive) {
  return EndsWithT(str, search, case_sensitive);
}

bool LowerCaseEqualsASCII(const std::string& a, const char* b) {
  return DoLowerCaseEqualsASCII(a.begin(), a.end(), b);
}

bool LowerCaseEqualsASCII(const std::wstring& a, const char* b) {
  return DoLowerCaseEqualsASCII(a.begin(), a.end(), b);
}

bool LowerCaseEqualsASCII(const string16& a, const char* b) {
  return DoLowerCaseEqualsASCII(a.begin(), a.end(), b);
}

bool LowerCaseEqualsASCII(std::string::const_iterator a_begin,
                          std::string::const_iterator a_end,
                          const char* b) {
  return DoLowerCaseEqualsASCII(a_begin, a_end, b);
}

bool LowerCaseEqualsASCII(std::wstring::const_iterator a_begin,
                          std::wstring::const_iterator a_end,
                          const char* b) {
  return DoLowerCaseEqualsASCII(a_begin, a_end, b);
}

bool LowerCaseEqualsASCII(string16::const_iterator a_begin,
                          string16::const_iterator a_end,
                          const char* b) {
  return DoLowerCaseEqualsASCII(a_begin, a_end, b);
}

// The end is given explicitly, so the first text needs no terminator; b does.
bool LowerCaseEqualsASCII(const char* a_begin,
                          const char* a_end,
                          const char* b) {
  return DoLowerCaseEqualsASCII(a_begin, a_end, b);
}

bool LowerCaseEqualsASCII(const wchar_t* a_begin,
                          const wchar_t* a_end,
                          const char* b) {
  return DoLowerCaseEqualsASCII(a_begin, a_end, b);
}

bool LowerCaseEqualsASCII(const char16* a_begin,
                          const char16* a_end,
                          const char* b) {
  return DoLowerCaseEqualsASCII(a_begin, a_end, b);
}

bool EqualsASCII(const string16& a, const base::StringPiece& b) {
  // The sizes must agree before the units are compared, because std::equal takes the length from b
  // alone and would read past a shorter a.
  return a.size() == b.size() && std::equal(b.begin(), b.end(), a.begin());
}

std::string WideToASCII(const std::wstring& wide) {
  return ToASCIIT(wide);
}

std::string UTF16ToASCII(const string16& utf16) {
  return ToASCIIT(utf16);
}

bool WideToLatin1(const std::wstring& wide, std::string* latin1) {
  // Cleared before the test, so a refused text leaves an empty result rather than an old one.
  latin1->clear();
  if (!IsString8Bit(wide))
    return false;
  *latin1 = ToASCIIT(wide);
  return true;
}

std::string HexEncode(const void* bytes, size_t size) {
  static const char kHexChars[] = "0123456789ABCDEF";
  const uint8* in = static_cast<const uint8*>(bytes);
  std::string out(size * 2, '\0');
  for (size_t i = 0; i < size; ++i) {
    // High half first: byte 0xAF gives "AF". Reading the input as uint8 keeps the shifted value
    // between 0 and 15, inside the digit table.
    out[2 * i] = kHexChars[in[i] >> 4];
    out[2 * i + 1] = kHexChars[in[i] & 0xF];
  }
  return out;
}

bool TrimString(const std::string& input,
                const char trim_chars[],
                std::string* output) {
  return TrimStringT(input, trim_chars, TRIM_ALL, output) != TRIM_NONE;
}

bool TrimString(const std::wstring& input,
                const wchar_t trim_chars[],
                std::wstring* output) {
  return TrimStringT(input, trim_chars, TRIM_ALL, output) != TRIM_NONE;
}

bool TrimString(const string16& input,
                const char16 trim_chars[],
                string16* output) {
  return TrimStringT(input, trim_chars, TRIM_ALL, output) != TRIM_NONE;
}

TrimPositions TrimWhitespace(const std::wstring& input,
                             TrimPositions positions,
                             std::wstring* output) {
  return TrimStringT(input, kWhitespaceWide, positions, output);
}

TrimPositions TrimWhitespace(const string16& input,
                             TrimPositions positions,
                             string16* output) {
  return TrimStringT(input, kWhitespaceUTF16, positions, output);
}

TrimPositions TrimWhitespace(const std::string& input,
                             TrimPositions positions,
                             std::string* output) {
  // Byte strings use the ASCII table, so a no-break space encoded in UTF-8 stays, although the
  // wide and 16-bit overloads trim U+00A0.
  return TrimStringT(input, kWhitespaceASCII, positions, output);
}

TrimPositions TrimWhitespaceASCII(const std::string& input,
                                  TrimPositions positions,
                                  std::string* output) {
  return TrimStringT(input, kWhitespaceASCII, positions, output);
}

std::string JoinString(const std::vector<std::string>& parts, char separator) {
  return JoinStringT(parts, separator);
}

std::wstring JoinString(const std::vector<std::wstring>& parts,
                        wchar_t separator) {
  return JoinStringT(parts, separator);
}

string16 JoinString(const std::vector<string16>& parts, char16 separator) {
  return JoinStringT(parts, separator);
}

std::wstring CollapseWhitespace(const std::wstring& text,
                                bool trim_sequences_with_line_breaks) {
  return CollapseWhitespaceT(text, trim_sequences_with_line_breaks);
}

string16 CollapseWhitespace(const string16& text,
                            bool trim_sequences_with_line_breaks) {
  return CollapseWhitespaceT(text, trim_sequences_with_line_breaks);
}

std::string CollapseWhitespaceASCII(const std::string& text,
                                    bool trim_sequences_with_line_breaks) {
  return CollapseWhitespaceT(text, trim_sequences_with_line_breaks);
}

bool RemoveChars(const std::string& input,
                 const char remove_chars[],
                 std::string* output) {
  return RemoveCharsT(input, remove_chars, output);
}

bool RemoveChars(const std::wstring& input,
                 const wchar_t remove_chars[],
                 std::wstring* output) {
  return RemoveCharsT(input, remove_chars, output);
}

bool RemoveChars(const string16& input,
                 const char16 remove_chars[],
                 string16* output) {
  return RemoveCharsT(input, remove_chars, output);
}

void ReplaceSubstringsAfterOffset(std::string* str,
                                  std::string::size_type start_offset,
                                  const std::string& find_this,
                                  const std::string& replace_with) {
  ReplaceAfterOffsetT(str, start_offset, find_this, replace_with, true);
}

void ReplaceSubstringsAfterOffset(string16* str,
                                  string16::size_type start_offset,
                                  const string16& find_this,
                                  const string16& replace_with) {
  ReplaceAfterOffsetT(str, start_offset, find_this, replace_with, true);
}

void ReplaceFirstSubstringAfterOffset(std::string* str,
                                      std::string::size_type start_offset,
                                      const std::string& find_this,
                                      const std::string& replace_with) {
  ReplaceAfterOffsetT(str, start_offset, find_this, replace_with, false);
}

void ReplaceFirstSubstringAfterOffset(string16* str,
                                      string16::size_type start_offset,
                                      const string16& find_this,
                                      const string16& replace_with) {
  ReplaceAfterOffsetT(str, start_offset, find_this, replace_with, false);
}

string16 ReplaceStringPlaceholders(const string16& format_string,
                                   const std::vector<string16>& subst,
                                   std::vector<size_t>* offsets) {
  return ReplaceStringPlaceholdersT(format_string.data(), format_string.size(),
                                    subst, offsets);
}

std::string ReplaceStringPlaceholders(const base::StringPiece& format_string,
                                      const std::vector<std::string>& subst,
                                      std::vector<size_t>* offsets) {
  return ReplaceStringPlaceholdersT(format_string.data(), format_string.size(),
                                    subst, offsets);
}

string16 ReplaceStringPlaceholders(const string16& format_string,
                                   const string16& a,
                                   size_t* offset) {
  std::vector<size_t> offsets;
  string16 result = ReplaceStringPlaceholders(
      format_string, std::vector<string16>(1, a), &offsets);
  // A format without a placeholder records nothing, and *offset then keeps its old value.
  if (offset && !offsets.empty())
    *offset = offsets[0];
  return result;
}

bool ElideString(const std::wstring& input, int max_len, std::wstring* output) {
  // A negative limit counts as zero.
  const size_t len = static_cast<size_t>(std::max(max_len, 0));
  if (input.size() <= len) {
    output->assign(input);
    return false;
  }
  // Too short for a unit on each side of a dot, so the text is simply cut.
  if (len <= 2) {
    *output = input.substr(0, len);
    return true;
  }
  size_t left = 1;
  size_t right = 1;
  const wchar_t* dots = L"...";
  if (len == 3) {
    dots = L".";
  } else if (len == 4) {
    dots = L"..";
  } else {
    // Three units go to the dots and the rest is halved, the odd one going left. For a limit of
    // 10, right is 3 and left is 4, and 4 + 3 + 3 is 10 again. Limits 3 and 4 use fewer dots so
    // that one unit stays at each end.
    right = (len - 3) / 2;
    left = right + (len - 3) % 2;
  }
  *output = input.substr(0, left) + dots + input.substr(input.size() - right);
  return true;
}

void TruncateUTF8ToByteSize(const std::string& input,
                            size_t byte_size,
                            std::string* output) {
  // A limit above the size copies the text unchecked. An equal limit goes through the loop, which
  // drops an incomplete character at the end.
  if (byte_size > input.size()) {
    *output = input;
    return;
  }
  // Steps back from the limit until a valid character starts at start - 1 and ends within
  // byte_size. For bytes 61 C3 A9 and limit 2, C3 is cut short and fails, then 61 decodes and the
  // result is "a". Only the final character is checked, not the text before it.
  for (size_t start = byte_size; start > 0; --start) {
    size_t end = start - 1;
    if (IsValidCharacter(ReadUTF8(input.data(), &end, byte_size))) {
      *output = input.substr(0, end);
      return;
    }
  }
  output->clear();
}

bool MatchPattern(const std::string& eval, const std::string& pattern) {
  return MatchPatternT(eval.data(), eval.data() + eval.size(), pattern.data(),
                       pattern.data() + pattern.size(), 0, NextCharUTF8);
}

bool MatchPattern(const string16& eval, const string16& pattern) {
  return MatchPatternT(eval.data(), eval.data() + eval.size(), pattern.data(),
                       pattern.data() + pattern.size(), 0, NextCharUTF16);
}

namespace base {

size_t strlcpy(char* dst, const char* src, size_t dst_size) {
  return lcpyT(dst, src, dst_size);
}

size_t wcslcpy(wchar_t* dst, const wchar_t* src, size_t dst_size) {
  return lcpyT(dst, src, dst_size);
}

bool IsWprintfFormatPortable(const wchar_t* format) {
  for (const wchar_t* p = format; *p; ++p) {
    if (*p != '%')
      continue;
    // Kept per conversion, so an 'l' in one does not excuse a plain %s in the next.
    bool long_modifier = false;
    // Read the conversion up to the unit that ends it.
    while (true) {
      ++p;
      // This test also protects the searches below, since wcschr would find a zero unit at the end
      // of its list.
      if (!*p)
        return true;  // A cut conversion is equally broken everywhere.
      // In wide formats %s and %c mean wide text on Windows but narrow text elsewhere, while %ls
      // and %lc are wide on both. So L"%ls" passes and L"%s" fails.
      if (*p == 'l') {
        long_modifier = true;
      } else if (((*p == 's' || *p == 'c') && !long_modifier) ||
                 std::wcschr(L"SCFDOU", *p)) {
        return false;
      }
      // Flags, widths and length modifiers are not in this list, so the loop reads on. '%' is, so
      // the second sign of "%%" ends the conversion instead of starting another.
      if (std::wcschr(L"diouxXeEfgGaAcspn%", *p))
        break;
    }
  }
  return true;
}

}  // namespace base
