// The user-visible texts of a program, looked up by key: a program installs
// its string table once at start-up, before it builds any window; a key the
// table lacks is its own text. Placeholders are filled by substitution, so
// text from a peer is never read as a format. Main thread only.
#ifndef PLATFORM_LOCALIZED_LOCALIZED_H_
#define PLATFORM_LOCALIZED_LOCALIZED_H_

#include <map>
#include <string>
#include <string_view>

namespace localized {

using Table = std::map<std::string, std::string, std::less<>>;

// Replaces the table in use; an empty one makes every key its own text.
void SetTable(Table table);

// The text for `key`.
std::string Text(std::string_view key);

// Further tables by name, for texts with defaults of their own (the phone
// socket's error texts); replaces the table called `name`.
void SetTable(std::string_view name, Table table);
// The text for `key` in the table called `name`; `default_text` when the
// table or the key is missing.
std::string TextIn(std::string_view name,
                   std::string_view key,
                   std::string_view default_text);

// `format` with its first "%@" replaced by `value`; every other character,
// a '%' included, stands as it is.
std::string Fill(std::string_view format, std::string_view value);

}  // namespace localized

#endif  // PLATFORM_LOCALIZED_LOCALIZED_H_
