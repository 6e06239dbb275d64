#include "platform/defaults/user_defaults.h"

#include <sys/stat.h>

#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "base/test/scoped_comma_locale.h"
#include "base/test/scoped_test_dir.h"

namespace defaults {
namespace {

class UserDefaultsTest : public ::testing::Test {
 protected:
  base::test::ScopedTestDir dir_;
  const std::string path_ = dir_.path() + "/nested/store.json";
};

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
  store.RemoveObject("ListeningPort");
  EXPECT_EQ("5000", store.ObjectForKey("ListeningPort")->string());
  EXPECT_EQ(nullptr, store.ObjectForKey("missing"));
}

TEST_F(UserDefaultsTest, CorruptFileIsKeptAside) {
  {
    UserDefaults store(path_);
    store.SetObject("a", Object::Integer(1));
  }
  {
    std::ofstream out(path_, std::ios::trunc);
    out << "{ not json";
  }
  UserDefaults store(path_);
  EXPECT_EQ(nullptr, store.ObjectForKey("a"));
  std::ifstream aside(path_ + ".corrupt");
  std::string text((std::istreambuf_iterator<char>(aside)),
                   std::istreambuf_iterator<char>());
  EXPECT_EQ("{ not json", text);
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
  EXPECT_EQ(2, calls);
  store.RemoveObserver(id);
  store.SetObject("MirrorImage", Object::Boolean(false));
  EXPECT_EQ(2, calls);
}

}  // namespace
}  // namespace defaults
