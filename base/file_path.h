// FilePath: the path value of the core library, one byte string in the file
// system's encoding (UTF-8) kept exactly as it was made, repeated and trailing
// separators included. Its operations take a path apart and build new paths;
// none touches the file system (that is file_util.h). File names compare the
// way the desktop's file system does: case-folded over decomposed Unicode.
// Values share nothing, so any thread may use its own.
#ifndef BASE_FILE_PATH_H_
#define BASE_FILE_PATH_H_

#include <string>
#include <vector>

#include "base/string_piece.h"

class Pickle;

class FilePath {
 public:
  static const char kSeparators[];
  static const char kCurrentDirectory[];
  static const char kParentDirectory[];
  static const char kExtensionSeparator;

  FilePath();
  explicit FilePath(const std::string& path);
  FilePath(const FilePath& that);
  FilePath& operator=(const FilePath& that);
  ~FilePath();

  bool operator==(const FilePath& that) const;
  bool operator!=(const FilePath& that) const;

  const std::string& value() const { return path_; }

  static bool IsSeparator(char character);

  bool IsAbsolute() const;

  // The path without its last component: "." for a bare name or the empty
  // path, "/" or "//" for a component right below the root.
  FilePath DirName() const;
  // The last component; the root itself for "/" and "//".
  FilePath BaseName() const;

  // The base name's extension with its leading "." (".tar.gz" for the short
  // double extensions before "gz", "z" and "bz2"), or "".
  std::string Extension() const;
  FilePath RemoveExtension() const;
  // "a/b.tar.gz" with "_1" gives "a/b_1.tar.gz". The empty path for "." and
  // "..".
  FilePath InsertBeforeExtension(const std::string& suffix) const;
  FilePath InsertBeforeExtensionASCII(const base::StringPiece& suffix) const;
  // With or without a leading "."; "" or "." removes the extension. The empty
  // path for "." and "..".
  FilePath ReplaceExtension(const std::string& extension) const;
  // extension carries its leading "."; compared as file names.
  bool MatchesExtension(const std::string& extension) const;

  // Adds one separator unless the path is empty or already ends in one; onto
  // "." the result is the component alone. The component is taken as text, so
  // an absolute one or ".." is appended as it stands.
  FilePath Append(const std::string& component) const;
  FilePath Append(const FilePath& component) const;
  FilePath AppendASCII(const base::StringPiece& component) const;

  // The components from the root ("/" or "//" for an absolute path) down.
  void GetComponents(std::vector<std::string>* components) const;
  // Whether any component is exactly "..".
  bool ReferencesParent() const;

  // Whether this path is a proper ancestor of child, component by component;
  // when it is and path is given, appends the rest of child to *path.
  bool AppendRelativePath(const FilePath& child, FilePath* path) const;
  bool IsParent(const FilePath& child) const;

  // Removes trailing separators, keeping a lone "/" and a leading "//".
  FilePath StripTrailingSeparators() const;
  void StripTrailingSeparatorsInternal();

  // The path as a wide string and back, through the native multibyte
  // encoding (UTF-8); ill-formed input gives the empty result.
  std::wstring ToWStringHack() const;
  static FilePath FromWStringHack(const std::wstring& wstring);

  // False, with the path unchanged, when the pickle holds no string at *iter.
  bool WriteToPickle(Pickle* pickle) const;
  bool ReadFromPickle(const Pickle* pickle, void** iter);
  static bool WriteStringTypeToPickle(Pickle* pickle, const std::string& path);
  static bool ReadStringTypeFromPickle(const Pickle* pickle,
                                       void** iter,
                                       std::string* path);

  // -1, 0 or 1. Case-folded and with ignorable code points skipped, over the
  // canonical decompositions of the two UTF-8 names; names that are not
  // valid UTF-8 compare as bytes with 'A' to 'Z' lowered.
  static int CompareIgnoreCase(const std::string& string1,
                               const std::string& string2);
  // The canonical decomposition of the UTF-8 text; "" when it is not valid
  // UTF-8. The result ends at the first zero byte.
  static std::string GetHFSDecomposedForm(const std::string& string);
  // -1, 0 or 1: compares two decomposed forms code point by code point
  // through the file system's case-folding table. Code points above U+FFFF
  // compare unfolded.
  static int HFSFastUnicodeCompare(const std::string& string1,
                                   const std::string& string2);

  // prefix_YYYY-MM-DD_hh-mm-ss_suffix.extension in local time, each "_" or
  // "." left out with the empty part it introduces. A file name, not a path.
  static std::string FileNameFromCurrentDateTime(const std::string& prefix,
                                                 const std::string& suffix,
                                                 const std::string& extension);

 private:
  std::string path_;
};

#endif  // BASE_FILE_PATH_H_
