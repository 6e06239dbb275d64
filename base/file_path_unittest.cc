/*
 * Checks FilePath mainly with tables of literal cases, where a loop runs the methods on each row
 * and compares the results with those listed in it. Overloads that must agree are run on the same
 * rows. Name comparison is tested as a whole and also through its two stages, decomposition and
 * folded comparison. The date test fixes the time zone, and the pickle test reads strings back in
 * the order they were written.
 */
#include "base/file_path.h"

#include <gtest/gtest.h>
#include <time.h>

#include <string>
#include <vector>

#include "base/pickle.h"
#include "base/stringprintf.h"
#include "base/test/scoped_env_var.h"

namespace {

typedef std::vector<std::string> Components;

// Each row states what all the splitting methods make of one path, which pins how they fit
// together. "a/b/" has the base name "b", yet RemoveExtension keeps the trailing separator,
// because a path without an extension comes back untouched.
TEST(FilePathTest, TakesPathsApart) {
  const struct {
    const char* path;
    const char* dir_name;
    const char* base_name;
    const char* extension;
    const char* without_extension;
    Components components;
    bool absolute;
  } cases[] = {
      {"", ".", "", "", "", {}, false},
      {"/", "/", "/", "", "/", {"/"}, true},
      {"//", "//", "//", "", "//", {"//"}, true},
      {"///", "/", "/", "", "///", {"/"}, true},
      {"a", ".", "a", "", "a", {"a"}, false},
      {"/a", "/", "a", "", "/a", {"/", "a"}, true},
      {"//a", "//", "a", "", "//a", {"//", "a"}, true},
      {"a/b/", "a", "b", "", "a/b/", {"a", "b"}, false},
      {"/a//b", "/a", "b", "", "/a//b", {"/", "a", "b"}, true},
      {"a.tar.gz", ".", "a.tar.gz", ".tar.gz", "a", {"a.tar.gz"}, false},
      {"a.tar.GZ", ".", "a.tar.GZ", ".tar.GZ", "a", {"a.tar.GZ"}, false},
      {"dir.x/file.gz",
       "dir.x",
       "file.gz",
       ".gz",
       "dir.x/file",
       {"dir.x", "file.gz"},
       false},
      {"a.longer.gz",
       ".",
       "a.longer.gz",
       ".gz",
       "a.longer",
       {"a.longer.gz"},
       false},
      {"a..gz", ".", "a..gz", ".gz", "a.", {"a..gz"}, false},
      {"a.b.txt", ".", "a.b.txt", ".txt", "a.b", {"a.b.txt"}, false},
      {".profile", ".", ".profile", ".profile", "", {".profile"}, false},
      {".", ".", ".", "", ".", {}, false},
      {"..", ".", "..", "", "..", {".."}, false},
  };
  for (const auto& c : cases) {
    const FilePath path(c.path);
    EXPECT_EQ(c.dir_name, path.DirName().value()) << c.path;
    EXPECT_EQ(c.base_name, path.BaseName().value()) << c.path;
    EXPECT_EQ(c.extension, path.Extension()) << c.path;
    EXPECT_EQ(c.without_extension, path.RemoveExtension().value()) << c.path;
    // The old entry must be gone afterwards, as GetComponents clears the vector before filling it.
    Components components = {"stale"};
    path.GetComponents(&components);
    EXPECT_EQ(c.components, components) << c.path;
    EXPECT_EQ(c.absolute, path.IsAbsolute()) << c.path;
  }
}

// A leading pair stays when nothing but the pair is there, but a run of three or more shrinks to
// "/". In "a//" the pair does not lead, so both separators go.
TEST(FilePathTest, StripsTrailingSeparatorsButKeepsTheRoot) {
  const struct {
    const char* path;
    const char* stripped;
  } cases[] = {
      {"", ""},      {"/", "/"},   {"//", "//"},    {"///", "/"},
      {"////", "/"}, {"a//", "a"}, {"//a/", "//a"}, {"a/b", "a/b"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.stripped, FilePath(c.path).StripTrailingSeparators().value())
        << c.path;
  }
}

TEST(FilePathTest, Appends) {
  const struct {
    const char* path;
    const char* component;
    const char* result;
  } cases[] = {
      {".", "a", "a"},
      {"/", "a", "/a"},
      {"", "a", "a"},
      {"a/", "", "a"},
      {"a//", "b", "a/b"},
      {"//", "a", "//a"},
      {"a", "b/c", "a/b/c"},
      // Components are text: nothing stops an absolute one or "..".
      {"a", "/b", "a//b"},
      {"a", "..", "a/.."},
  };
  for (const auto& c : cases) {
    const FilePath path(c.path);
    // All three overloads end in the string version, so one expected result serves them.
    EXPECT_EQ(c.result, path.Append(c.component).value()) << c.path;
    EXPECT_EQ(c.result, path.Append(FilePath(c.component)).value()) << c.path;
    EXPECT_EQ(c.result, path.AppendASCII(c.component).value()) << c.path;
  }
}

// The argument is the suffix in one call and the extension in the other: "x.txt" with "png" gives
// "xpng.txt" and "x.png". An empty argument leaves the path alone in the first and drops the
// extension in the second.
TEST(FilePathTest, ChangesExtensions) {
  const struct {
    const char* path;
    const char* argument;
    const char* inserted;
    const char* replaced;
  } cases[] = {
      {"a/b.tar.gz", "_1", "a/b_1.tar.gz", "a/b._1"},
      {"x.txt", "png", "xpng.txt", "x.png"},
      {"x.txt", ".png", "x.png.txt", "x.png"},
      {"a.tar.gz", "zip", "azip.tar.gz", "a.zip"},
      {"noext", "_1", "noext_1", "noext._1"},
      {"x.txt", "", "x.txt", "x"},
      {"x.txt", ".", "x..txt", "x"},
      {"", "_1", "", ""},
      {".", "_1", "", ""},
      {"..", "_1", "", ""},
      {"a/..", "_1", "", ""},
  };
  for (const auto& c : cases) {
    const FilePath path(c.path);
    EXPECT_EQ(c.inserted, path.InsertBeforeExtension(c.argument).value())
        << c.path << " " << c.argument;
    EXPECT_EQ(c.inserted, path.InsertBeforeExtensionASCII(c.argument).value())
        << c.path << " " << c.argument;
    EXPECT_EQ(c.replaced, path.ReplaceExtension(c.argument).value())
        << c.path << " " << c.argument;
  }
}

TEST(FilePathTest, MatchesExtensionIgnoringCase) {
  const FilePath path("dir/x.jpg");
  EXPECT_TRUE(path.MatchesExtension(".JPG"));
  EXPECT_TRUE(path.MatchesExtension(".jpg"));
  // Both this and the next argument have three bytes against the four of ".jpg", so the length
  // alone turns them down.
  EXPECT_FALSE(path.MatchesExtension(".jp"));
  EXPECT_FALSE(path.MatchesExtension("jpg"));
  EXPECT_TRUE(FilePath("a.TAR.gz").MatchesExtension(".tar.GZ"));
}

// "/a" is no parent of "/ab/c" although its text is a prefix, because whole components are
// compared. Where the answer is false, the output path must still read "/base".
TEST(FilePathTest, RelativePaths) {
  const struct {
    const char* parent;
    const char* child;
    bool is_parent;
    const char* appended;
  } cases[] = {
      {"/a", "/a/b/c", true, "/base/b/c"}, {"/", "/a", true, "/base/a"},
      {"a", "a/b", true, "/base/b"},       {"/a", "/a", false, "/base"},
      {"/a/b", "/a", false, "/base"},      {"/a", "/ab/c", false, "/base"},
      {"/a", "a/b", false, "/base"},       {"", "a", false, "/base"},
  };
  for (const auto& c : cases) {
    const FilePath parent(c.parent);
    FilePath path("/base");
    EXPECT_EQ(c.is_parent, parent.AppendRelativePath(FilePath(c.child), &path))
        << c.parent << " " << c.child;
    EXPECT_EQ(c.appended, path.value()) << c.parent << " " << c.child;
    // IsParent passes a null output path, so this runs that case on the same rows.
    EXPECT_EQ(c.is_parent, parent.IsParent(FilePath(c.child)));
  }
}

// "..b" and "c..." contain two dots in a row, but neither equals ".." as a whole.
TEST(FilePathTest, ReferencesParentOnlyForAWholeComponent) {
  EXPECT_TRUE(FilePath("a/../b").ReferencesParent());
  EXPECT_TRUE(FilePath("..").ReferencesParent());
  EXPECT_TRUE(FilePath("/a/..").ReferencesParent());
  EXPECT_FALSE(FilePath("a/..b/c...").ReferencesParent());
  EXPECT_FALSE(FilePath("").ReferencesParent());
}

// Some literals are split in two because a hex escape takes in every hex digit that follows it,
// and letters such as "A" and "b" are hex digits.
TEST(FilePathTest, ComparesFileNames) {
  const struct {
    std::string a;
    std::string b;
    int result;
  } cases[] = {
      {"", "", 0},
      {"", "a", -1},
      {"a", "", 1},
      {"ABC", "abc", 0},
      {"abc", "abd", -1},
      {"b", "A", 1},
      // Precomposed and decomposed A with grave accent.
      {"\xC3\x80", "a\xCC\x80", 0},
      // A zero-width joiner is ignorable.
      {"a\xE2\x80\x8D"
       "b",
       "ab", 0},
      // AE ligature, which has no decomposition.
      {"\xC3\x86", "\xC3\xA6", 0},
      // Fullwidth and Roman numeral letters fold; circled ones do not.
      {"\xEF\xBC\xA1", "\xEF\xBD\x81", 0},
      {"\xE2\x85\xA0", "\xE2\x85\xB0", 0},
      {"\xE2\x92\xB6", "\xE2\x93\x90", -1},
      // Georgian capitals fold as Unicode 2.1 had them.
      {"\xE1\x82\xA0", "\xE1\x83\x90", 0},
      // U+1F600 and U+1F601 lie beyond the table and compare as they are.
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x81", -1},
      // Not UTF-8: bytes with ASCII case folded.
      {"\xFF"
       "ABC",
       "\xFF"
       "abc",
       0},
      {"\xFF"
       "b",
       "\xFF"
       "a",
       1},
      {"\xC3", "\xC3\x86", -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.result, FilePath::CompareIgnoreCase(c.a, c.b))
        << c.a << " / " << c.b;
    // Swapping the arguments must flip the sign and leave 0 as it is, so an order that favors one
    // side fails here.
    EXPECT_EQ(-c.result, FilePath::CompareIgnoreCase(c.b, c.a))
        << c.b << " / " << c.a;
  }
}

TEST(FilePathTest, FoldsOnlyCharactersWithoutDecomposition) {
  // Only the decomposed forms compare equal: the table holds no fold for the
  // precomposed capital.
  EXPECT_NE(0, FilePath::HFSFastUnicodeCompare("\xC3\x80", "\xC3\xA0"));
  // Decomposed, both names are a letter followed by U+0300, and the table folds "A" to "a".
  EXPECT_EQ(0, FilePath::HFSFastUnicodeCompare(
                   FilePath::GetHFSDecomposedForm("\xC3\x80"),
                   FilePath::GetHFSDecomposedForm("\xC3\xA0")));
  // Decomposition leaves case alone; folding happens only in the comparison.
  EXPECT_EQ("A\xCC\x80", FilePath::GetHFSDecomposedForm("\xC3\x80"));
  EXPECT_EQ("", FilePath::GetHFSDecomposedForm("a\xFF"));
  // The length is given because the literal alone would end at its zero byte. All three bytes go
  // in, and the result is cut after "a".
  EXPECT_EQ("a", FilePath::GetHFSDecomposedForm(std::string("a\0b", 3)));
}

TEST(FilePathTest, FastCompareSkipsZerosAndStepsOverStrayBytes) {
  EXPECT_EQ(0, FilePath::HFSFastUnicodeCompare(std::string("a\0b", 3), "ab"));
  // The leading 0x80 cannot start a sequence and reads as -1 on both sides; the walk goes on, and
  // "x" before "y" decides.
  EXPECT_EQ(-1, FilePath::HFSFastUnicodeCompare("\x80x", "\x80y"));
  EXPECT_EQ(0, FilePath::HFSFastUnicodeCompare("\xFE\xFE", "\xFE\xFE"));
  // A lead byte without its continuation reads as negative, which sorts below any letter.
  EXPECT_EQ(-1, FilePath::HFSFastUnicodeCompare("\xC3", "a"));
}

// The format must hold six integer conversions in the order year, month, day, hour, minute,
// second, with the fixed parts of the name around them.
std::string UTCName(time_t when, const char* format) {
  tm utc;
  gmtime_r(&when, &utc);
  return base::StringPrintf(format, utc.tm_year + 1900, utc.tm_mon + 1,
                            utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
}

// With TZ at UTC, local time equals what gmtime_r gives, so the expected name is built without the
// local conversion under test.
TEST(FilePathTest, FileNameFromCurrentDateTimeIsLocalTime) {
  base::test::ScopedEnvVar zone("TZ", "UTC");
  tzset();
  const struct {
    const char* prefix;
    const char* suffix;
    const char* extension;
    const char* format;
  } cases[] = {
      {"Video", "", "mov", "Video_%04d-%02d-%02d_%02d-%02d-%02d.mov"},
      {"", "", "", "%04d-%02d-%02d_%02d-%02d-%02d"},
      {"Snap", "2", "png", "Snap_%04d-%02d-%02d_%02d-%02d-%02d_2.png"},
  };
  for (const auto& c : cases) {
    const time_t before = time(nullptr);
    const std::string name =
        FilePath::FileNameFromCurrentDateTime(c.prefix, c.suffix, c.extension);
    const time_t after = time(nullptr);
    // The second may change during the call, so the name may carry the time read before it or the
    // one read after it. Comparing with only one of them would fail now and then.
    EXPECT_TRUE(name == UTCName(before, c.format) ||
                name == UTCName(after, c.format))
        << name;
  }
}

TEST(FilePathTest, ConvertsToAndFromWideStrings) {
  const FilePath path("/M\xC3\xBCnchen/\xF0\x9F\x98\x80.mov");
  EXPECT_EQ(L"/M\u00FCnchen/\U0001F600.mov", path.ToWStringHack());
  EXPECT_EQ(path, FilePath::FromWStringHack(path.ToWStringHack()));
  // One ill-formed byte empties the whole result, not just its own place.
  EXPECT_EQ(L"", FilePath("a\xFF").ToWStringHack());
}

TEST(FilePathTest, TravelsThroughAPickle) {
  // The doubled and trailing separators show that the path is carried byte for byte, without
  // tidying.
  const FilePath original("/a dir//b.tar.gz/");
  Pickle pickle;
  ASSERT_TRUE(original.WriteToPickle(&pickle));
  ASSERT_TRUE(FilePath::WriteStringTypeToPickle(&pickle, "bare"));

  Pickle received(static_cast<const char*>(pickle.data()),
                  static_cast<int>(pickle.size()));
  // The iterator starts out null and each read moves it on, so the strings have to be read in the
  // order they were written.
  void* iter = nullptr;
  FilePath read;
  ASSERT_TRUE(read.ReadFromPickle(&received, &iter));
  EXPECT_EQ(original, read);
  std::string bare;
  ASSERT_TRUE(FilePath::ReadStringTypeFromPickle(&received, &iter, &bare));
  EXPECT_EQ("bare", bare);

  // Both strings have been taken, so a third read fails, and the path must keep its earlier value.
  EXPECT_FALSE(read.ReadFromPickle(&received, &iter));
  EXPECT_EQ(original, read);
}

}  // namespace
