/*
 * Splits text in two ways and builds key-value parsing on one of them. SplitAt cuts at each
 * separator and keeps empty pieces, while AppendTokens treats a run of delimiters as one gap and
 * yields no empty tokens. The public overloads choose the string type, separator and trimming for
 * these templates. The SplitString functions and the whitespace splitters add to the caller's
 * vector; Tokenize and the key-value functions clear their outputs first.
 */
#include "base/string_split.h"

#include <cstring>

#include "base/string_util.h"

namespace {

// Appends the pieces between separators (a unit or a text of separator_size
// units); an empty separator text never matches.
template <typename STR, typename Separator>
void SplitAt(const STR& str,
             const Separator& separator,
             size_t separator_size,
             bool trim,
             std::vector<STR>* r) {
  // At least one piece is appended per call: empty text gives one empty piece, and "a," split at
  // the comma gives "a" and "".
  size_t begin = 0;
  while (true) {
    // An empty separator would match at begin without moving it forward, and the loop would not
    // end. Treating it as not found makes the whole text one piece.
    const size_t end = separator_size ? str.find(separator, begin) : STR::npos;
    // When end is npos the count is at least the length of the rest, and substr clamps it. After a
    // trailing separator begin equals the size, which substr still accepts.
    STR piece = str.substr(begin, end - begin);
    // Trimming follows the cut, so a piece made up of blanks is still appended, as an empty one.
    if (trim)
      TrimWhitespace(piece, TRIM_ALL, &piece);
    r->push_back(piece);
    if (end == STR::npos)
      return;
    begin = end + separator_size;
  }
}

template <typename STR>
void AppendTokens(const STR& str,
                  const STR& delimiters,
                  std::vector<STR>* tokens) {
  // With no delimiters a non-empty str becomes a single token; an empty str gives none.
  size_t start = str.find_first_not_of(delimiters);
  while (start != STR::npos) {
    // The unit at start is known not to be a delimiter, so the search can begin one further on.
    const size_t end = str.find_first_of(delimiters, start + 1);
    tokens->push_back(str.substr(start, end - start));
    if (end == STR::npos)
      return;
    // Skips the delimiter at end and those that follow it: in ",a,,b" the token at 1 ends at 2,
    // and the next starts at 4.
    start = str.find_first_not_of(delimiters, end + 1);
  }
}

template <typename STR>
void SplitAlongWhitespaceT(const STR& str, std::vector<STR>* result) {
  // The iterator pair converts each char to STR's own unit, so one char constant serves the three
  // string types.
  const STR whitespace(kWhitespaceASCII,
                       kWhitespaceASCII + strlen(kWhitespaceASCII));
  AppendTokens(str, whitespace, result);
}

template <typename STR>
size_t TokenizeT(const STR& str,
                 const STR& delimiters,
                 std::vector<STR>* tokens) {
  // Clearing first makes the returned size the count of this call's tokens. It also means that str
  // must not be an element of tokens.
  tokens->clear();
  AppendTokens(str, delimiters, tokens);
  return tokens->size();
}

}  // namespace

void SplitString(const std::string& str,
                 char separator,
                 std::vector<std::string>* r) {
  SplitAt(str, separator, 1, true, r);
}

void SplitString(const std::wstring& str,
                 wchar_t separator,
                 std::vector<std::wstring>* r) {
  SplitAt(str, separator, 1, true, r);
}

void SplitString(const string16& str,
                 char16 separator,
                 std::vector<string16>* r) {
  SplitAt(str, separator, 1, true, r);
}

void SplitStringAlongWhitespace(const std::string& str,
                                std::vector<std::string>* result) {
  SplitAlongWhitespaceT(str, result);
}

void SplitStringAlongWhitespace(const std::wstring& str,
                                std::vector<std::wstring>* result) {
  SplitAlongWhitespaceT(str, result);
}

void SplitStringAlongWhitespace(const string16& str,
                                std::vector<string16>* result) {
  SplitAlongWhitespaceT(str, result);
}

size_t Tokenize(const std::string& str,
                const std::string& delimiters,
                std::vector<std::string>* tokens) {
  return TokenizeT(str, delimiters, tokens);
}

size_t Tokenize(const std::wstring& str,
                const std::wstring& delimiters,
                std::vector<std::wstring>* tokens) {
  return TokenizeT(str, delimiters, tokens);
}

size_t Tokenize(const string16& str,
                const string16& delimiters,
                std::vector<string16>* tokens) {
  return TokenizeT(str, delimiters, tokens);
}

// The tokens are views into the bytes of str, so they are valid just as long as those bytes are.
size_t Tokenize(const base::StringPiece& str,
                const base::StringPiece& delimiters,
                std::vector<base::StringPiece>* tokens) {
  return TokenizeT(str, delimiters, tokens);
}

namespace base {

// Blanks beside a separator stay in the pieces: "a, b" split at the comma gives "a" and " b".
void SplitStringDontTrim(const std::string& str,
                         char separator,
                         std::vector<std::string>* r) {
  SplitAt(str, separator, 1, false, r);
}

void SplitStringDontTrim(const std::wstring& str,
                         wchar_t separator,
                         std::vector<std::wstring>* r) {
  SplitAt(str, separator, 1, false, r);
}

void SplitStringDontTrim(const string16& str,
                         char16 separator,
                         std::vector<string16>* r) {
  SplitAt(str, separator, 1, false, r);
}

// The separator matches as a whole text, not as a set of characters; splitting "a--b-c" at "--"
// gives "a" and "b-c".
void SplitStringUsingSubstr(const std::string& str,
                            const std::string& separator,
                            std::vector<std::string>* r) {
  SplitAt(str, separator, separator.size(), true, r);
}

void SplitStringUsingSubstr(const string16& str,
                            const string16& separator,
                            std::vector<string16>* r) {
  SplitAt(str, separator, separator.size(), true, r);
}

// Stores at most one value, the whole rest of the line after the run of delimiters: "k::a:b" with
// ':' gives key "k" and value "a:b". On failure values is empty, but key keeps the text before a
// delimiter, so "k:" returns false with key "k".
bool SplitStringIntoKeyValues(const std::string& line,
                              char key_value_delimiter,
                              std::string* key,
                              std::vector<std::string>* values) {
  // Cleared before line is read, so key must not point to the same string as line.
  key->clear();
  values->clear();
  const size_t key_end = line.find(key_value_delimiter);
  if (key_end == std::string::npos)
    return false;
  key->assign(line, 0, key_end);
  const size_t value_begin =
      line.find_first_not_of(key_value_delimiter, key_end);
  if (value_begin == std::string::npos)
    return false;
  values->push_back(line.substr(value_begin));
  return true;
}

// A bad piece makes the result false but does not stop the loop, and it still adds a pair:
// "a:1;b;c:" gives ("a", "1"), ("b", "") and ("c", ""). Trimming applies to whole pieces, so "a:
// 1" has the value " 1".
bool SplitStringIntoKeyValuePairs(
    const std::string& line,
    char key_value_delimiter,
    char key_value_pair_delimiter,
    std::vector<std::pair<std::string, std::string>>* pairs) {
  pairs->clear();
  std::vector<std::string> pieces;
  SplitString(line, key_value_pair_delimiter, &pieces);
  bool success = true;
  for (const std::string& piece : pieces) {
    // Doubled or trailing pair delimiters leave empty pieces, which are skipped without counting
    // as a failure.
    if (piece.empty())
      continue;
    std::string key;
    std::vector<std::string> values;
    if (!SplitStringIntoKeyValues(piece, key_value_delimiter, &key, &values)) {
      success = false;
      // Keep the text of a piece that names a key without a value.
      if (piece.find(key_value_delimiter) == std::string::npos)
        key = piece;
    }
    pairs->emplace_back(key, values.empty() ? std::string() : values[0]);
  }
  return success;
}

}  // namespace base
