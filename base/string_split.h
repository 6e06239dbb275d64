// Cutting text into pieces: at a separator unit or separator text, along
// whitespace, at any of a set of delimiter units, and into keys and values.
// None clears its output vector unless it says so. Pure; any thread.
#ifndef BASE_STRING_SPLIT_H_
#define BASE_STRING_SPLIT_H_

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "base/string16.h"
#include "base/string_piece.h"

// Appends the pieces between separators, each trimmed of the type's
// whitespace. The empty text gives one empty piece; "a,,b" gives three.
void SplitString(const std::string& str,
                 char separator,
                 std::vector<std::string>* r);
void SplitString(const std::wstring& str,
                 wchar_t separator,
                 std::vector<std::wstring>* r);
void SplitString(const string16& str,
                 char16 separator,
                 std::vector<string16>* r);

// Appends the runs between ASCII whitespace (tab, line feed, vertical tab,
// form feed, carriage return, space); no empty pieces.
void SplitStringAlongWhitespace(const std::string& str,
                                std::vector<std::string>* result);
void SplitStringAlongWhitespace(const std::wstring& str,
                                std::vector<std::wstring>* result);
void SplitStringAlongWhitespace(const string16& str,
                                std::vector<string16>* result);

// Clears *tokens and fills it with the non-empty runs between delimiter
// units; returns their count.
size_t Tokenize(const std::string& str,
                const std::string& delimiters,
                std::vector<std::string>* tokens);
size_t Tokenize(const std::wstring& str,
                const std::wstring& delimiters,
                std::vector<std::wstring>* tokens);
size_t Tokenize(const string16& str,
                const string16& delimiters,
                std::vector<string16>* tokens);
size_t Tokenize(const base::StringPiece& str,
                const base::StringPiece& delimiters,
                std::vector<base::StringPiece>* tokens);

namespace base {

// As SplitString, but the pieces keep their whitespace. The std::string form
// compares single bytes, so it is meant for ASCII separators in UTF-8 text.
void SplitStringDontTrim(const std::string& str,
                         char separator,
                         std::vector<std::string>* r);
void SplitStringDontTrim(const std::wstring& str,
                         wchar_t separator,
                         std::vector<std::wstring>* r);
void SplitStringDontTrim(const string16& str,
                         char16 separator,
                         std::vector<string16>* r);

// Appends the pieces between occurrences of separator, each trimmed of the
// type's whitespace. An empty separator gives the trimmed whole text.
void SplitStringUsingSubstr(const std::string& str,
                            const std::string& separator,
                            std::vector<std::string>* r);
void SplitStringUsingSubstr(const string16& str,
                            const string16& separator,
                            std::vector<string16>* r);

// Clears *key and *values. The key is the text before the first delimiter;
// the one value is the rest of the line after the run of delimiters that
// follows it. False, with no value, when the line has no delimiter (the key
// stays empty) or nothing follows the delimiters.
bool SplitStringIntoKeyValues(const std::string& line,
                              char key_value_delimiter,
                              std::string* key,
                              std::vector<std::string>* values);

// Clears *pairs and appends one (key, value) pair for each non-empty trimmed
// piece between pair delimiters, the value empty where the piece has none.
// False when any piece did not split, though its pair is still appended; a
// piece without a key-value delimiter is a key with an empty value.
bool SplitStringIntoKeyValuePairs(
    const std::string& line,
    char key_value_delimiter,
    char key_value_pair_delimiter,
    std::vector<std::pair<std::string, std::string>>* pairs);

}  // namespace base

#endif  // BASE_STRING_SPLIT_H_
