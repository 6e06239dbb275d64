/*
 * Tests the store against real files in a temporary folder that each test gets anew. Some tests
 * reopen the path with a second store to see what was kept; others put a FIFO, a link, a folder or
 * bad text in the way and check what the store reads, logs and leaves on disk. Log checks use
 * rfind with position 0, which gives 0 only when the message starts with the expected words.
 * Captures begin after the setup, so that messages can be counted.
 */
#include "platform/defaults/user_defaults.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "base/test/scoped_comma_locale.h"
#include "base/test/scoped_log_capture.h"
#include "base/test/scoped_test_dir.h"
#include "platform/defaults/json_codec.h"

namespace defaults {
namespace {

// dir_ must stay declared before path_, which is built from it. The nested folder does not exist
// at first, so the store has to make it unless the test does.
class UserDefaultsTest : public ::testing::Test {
 protected:
  base::test::ScopedTestDir dir_;
  const std::string path_ = dir_.path() + "/nested/store.json";
};

// Includes values that JSON easily changes: INT64_MAX has no exact double, 2.0 could come back as
// the integer 2, and the key $data could be mistaken for a tag of the encoding.
Object::Dictionary Sample() {
  Object::Dictionary inner = {{"$data", Object::String("looks like a tag")}};
  return {
      {"bool", Object::Boolean(true)},
      {"int", Object::Integer(-54321)},
      {"big", Object::Integer(INT64_MAX)},
      {"real", Object::Real(0.1)},
      {"whole real", Object::Real(2.0)},
      {"text", Object::String("h\xC3\xA9llo")},
      {"data", Object::Data({0, 1, 2, 0xFF, 0x7F})},
      {"empty data", Object::Data({})},
      {"date", Object::Date(1234567890.5)},
      {"array", Object::MakeArray({Object::Integer(1), Object::String("2")})},
      {"tricky", Object::MakeDictionary(inner)},
  };
}

TEST_F(UserDefaultsTest, ValuesKeepTheirKindAcrossInstances) {
  {
    // The destructor writes nothing, so the file examined below must be complete from the
    // SetObject calls alone.
    UserDefaults store(path_);
    for (const auto& [key, value] : Sample())
      store.SetObject(key, value);
  }
  struct stat st;
  ASSERT_EQ(0, stat(path_.c_str(), &st));
  EXPECT_EQ(0600u, st.st_mode & 0777);

  // Numbers must be read back the same whatever the locale says.
  base::test::ScopedCommaLocale comma;
  EXPECT_TRUE(comma.active());
  UserDefaults reopened(path_);
  for (const auto& [key, value] : Sample()) {
    ObjectPtr read = reopened.ObjectForKey(key);
    ASSERT_NE(nullptr, read) << key;
    EXPECT_TRUE(read->Equals(*value)) << key;
  }
}

TEST_F(UserDefaultsTest, RegisteredDefaultsShowThroughRemoval) {
  UserDefaults store(path_);
  store.RegisterDefaults({{"ListeningPort", Object::String("5000")}});
  store.SetObject("ListeningPort", Object::String("6000"));
  EXPECT_EQ("6000", store.ObjectForKey("ListeningPort")->string());
  // The default was hidden, not overwritten, so removing 6000 brings 5000 back.
  store.RemoveObject("ListeningPort");
  EXPECT_EQ("5000", store.ObjectForKey("ListeningPort")->string());
  EXPECT_EQ(nullptr, store.ObjectForKey("missing"));
}

// A file that cannot be opened gives an empty string.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(UserDefaultsTest, UnusableFileIsKeptAside) {
  const std::string deep =
      "{\"a\":" + std::string(100000, '[') + std::string(100000, ']') + "}";
  // Six characters before the run of x and two after it make 4194312 bytes, eight over the limit,
  // in otherwise valid JSON.
  const std::string large =
      "{\"a\":\"" + std::string(UserDefaults::kMaxFileBytes, 'x') + "\"}";
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"not json", "{ not json"},
      {"nested too deep", deep},
      {"number beyond a double", "{\"a\":1e400}"},
      {"too large", large},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    {
      UserDefaults store(path_);
      store.SetObject("a", Object::Integer(1));
    }
    // Truncating keeps the owner and mode the store gave the file, so only its text makes it
    // unusable.
    std::ofstream(path_, std::ios::trunc) << c.text;
    base::test::ScopedLogCapture log;
    UserDefaults store(path_);
    EXPECT_EQ(nullptr, store.ObjectForKey("a"));
    // From the second case on, the previous case's .corrupt file is still there and must be
    // replaced.
    EXPECT_EQ(c.text, ReadAll(path_ + ".corrupt"));
    ASSERT_EQ(1u, log.Messages().size());
    EXPECT_EQ(0u, log.Messages()[0].rfind("WARNING Settings file", 0))
        << log.Messages()[0];
  }
}

TEST_F(UserDefaultsTest, NestingUpToTheCapIsKept) {
  ObjectPtr value = Object::Integer(7);
  // Wraps the 7 in kMaxDepth - 1 arrays; the store's own dictionary around them brings the
  // containers to kMaxDepth.
  for (int depth = 1; depth < kMaxDepth; ++depth)
    value = Object::MakeArray({value});
  {
    UserDefaults store(path_);
    store.SetObject("deep", value);
  }
  UserDefaults reopened(path_);
  ASSERT_NE(nullptr, reopened.ObjectForKey("deep"));
  EXPECT_TRUE(reopened.ObjectForKey("deep")->Equals(*value));
  // Compact: the file grows with the depth, not with its square.
  EXPECT_EQ(std::string("{\"deep\":") + std::string(kMaxDepth - 1, '[') + "7" +
                std::string(kMaxDepth - 1, ']') + "}",
            ReadAll(path_));
}

TEST_F(UserDefaultsTest, PlantedFilesAreNeitherFollowedNorWaitedOn) {
  const std::string dir = dir_.path() + "/nested";
  // Made here with the mode the store demands, because the plants must be in place before a store
  // opens.
  ASSERT_EQ(0, mkdir(dir.c_str(), 0700));
  const std::string other = dir_.path() + "/other.json";
  std::ofstream(other) << "{\"a\":1}";
  enum Plant { kFifo, kLink, kFifoAsTemporary };
  for (Plant plant : {kFifo, kLink, kFifoAsTemporary}) {
    SCOPED_TRACE(plant);
    unlink(path_.c_str());
    switch (plant) {
      case kFifo:
        // A plain open of a FIFO for reading waits for a writer, so a store that did this would
        // hang the test.
        ASSERT_EQ(0, mkfifo(path_.c_str(), 0600));
        break;
      case kLink:
        ASSERT_EQ(0, symlink(other.c_str(), path_.c_str()));
        break;
      case kFifoAsTemporary:
        // path_ itself is missing in this case, so opening the store logs nothing. The plant
        // concerns the write, whose temporary file has this name.
        ASSERT_EQ(0, mkfifo((path_ + ".tmp").c_str(), 0600));
        break;
    }
    base::test::ScopedLogCapture log;
    UserDefaults store(path_);
    EXPECT_EQ(nullptr, store.ObjectForKey("a"));
    EXPECT_EQ(plant != kFifoAsTemporary, log.Messages().size() == 1u);
    // The write replaces what was planted and leaves what it pointed at.
    store.SetObject("b", Object::Integer(2));
    EXPECT_EQ("{\"b\":2}", ReadAll(path_));
    EXPECT_EQ("{\"a\":1}", ReadAll(other));
  }
}

TEST_F(UserDefaultsTest, RefusesAFolderOthersCanEnter) {
  const std::string dir = dir_.path() + "/nested";
  ASSERT_EQ(0, mkdir(dir.c_str(), 0755));
  std::ofstream(path_) << "{\"a\":1}";
  base::test::ScopedLogCapture log;
  UserDefaults store(path_);
  EXPECT_EQ(nullptr, store.ObjectForKey("a"));
  // This changes memory only; Synchronize then shows the refusal, which SetObject has no way to
  // return.
  store.SetObject("b", Object::Integer(2));
  EXPECT_FALSE(store.Synchronize());
  EXPECT_EQ("{\"a\":1}", ReadAll(path_));
  ASSERT_FALSE(log.Messages().empty());
  EXPECT_EQ(0u, log.Messages()[0].rfind("WARNING Settings folder", 0))
      << log.Messages()[0];
}

TEST_F(UserDefaultsTest, FailedWriteIsLogged) {
  UserDefaults store(path_);
  // A folder in the file's place: the rename over it fails.
  ASSERT_EQ(0, mkdir(path_.c_str(), 0700));
  std::ofstream(path_ + "/keep") << "x";
  base::test::ScopedLogCapture log;
  store.SetObject("a", Object::Integer(1));
  EXPECT_FALSE(store.Synchronize());
  // One message comes from the write in SetObject and one from Synchronize.
  ASSERT_EQ(2u, log.Messages().size());
  EXPECT_EQ(0u, log.Messages()[0].rfind("WARNING Cannot write settings", 0))
      << log.Messages()[0];
  // A failed rename must not leave the temporary file behind.
  EXPECT_NE(0, access((path_ + ".tmp").c_str(), F_OK));
}

TEST_F(UserDefaultsTest, ObserversSeeChangesOfTheirKey) {
  UserDefaults store(path_);
  int calls = 0;
  const int id =
      store.AddObserver("MirrorImage", [&](const std::string&) { ++calls; });
  store.SetObject("MirrorImage", Object::Boolean(true));
  store.SetObject("Other", Object::Boolean(true));
  store.RemoveObject("MirrorImage");
  store.RemoveObject("MirrorImage");  // nothing to remove: no call
  // The first set and the first removal count; the change of Other does not.
  EXPECT_EQ(2, calls);
  store.RemoveObserver(id);
  store.SetObject("MirrorImage", Object::Boolean(false));
  EXPECT_EQ(2, calls);
}

}  // namespace
}  // namespace defaults
