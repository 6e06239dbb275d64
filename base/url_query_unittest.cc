/*
 * Checks the encoding, the placing of "?" and "&", and the handling of malformed input. The
 * fixture diverts log lines into a vector, so tests can assert both that good input logs nothing
 * and that bad input is reported.
 */
#include "base/url_query.h"

#include <gtest/gtest.h>

namespace {

class URLQueryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetSystemLogSinkForTesting(
        [this](const std::string& line) { logged_.push_back(line); });
  }
  // The sink captures this fixture, so it must go before the fixture is destroyed. An empty
  // function sends lines back to syslog.
  void TearDown() override { SetSystemLogSinkForTesting(nullptr); }
  std::vector<std::string> logged_;
};

TEST_F(URLQueryTest, Encoding) {
  const struct {
    const char* text;
    const char* encoded;
  } cases[] = {
      {"a b&c", "a%20b%26c"},
      {"it's", "it%27s"},
      {"~-._AZaz09", "~-._AZaz09"},
      {"\xC3\xA9", "%C3%A9"},
      {":/?#[]@!$&()*+,;=",
       "%3A%2F%3F%23%5B%5D%40%21%24%26%28%29%2A%2B%2C%3B%3D"},
      {"", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.encoded, URLEncodedString(c.text)) << c.text;
}

TEST_F(URLQueryTest, Joining) {
  const std::map<std::string, std::string> form = {{"form", "lumora_iphone"}};
  EXPECT_EQ("https://h/s?form=lumora_iphone",
            StringByAppendingURLParameters("https://h/s", form));
  EXPECT_EQ("https://h/s?form=lumora_iphone",
            StringByAppendingURLParameters("https://h/s?", form));
  EXPECT_EQ("u?a=1&b=x%20y",
            StringByAppendingURLValues("u", {"1", "x y"}, {"a", "b"}));

  // The query already ends with "&", so no second one may appear.
  std::string query = "u?a=1&";
  AppendURLValue(&query, "2", "b");
  EXPECT_EQ("u?a=1&b=2", query);
  EXPECT_TRUE(logged_.empty());
}

TEST_F(URLQueryTest, MalformedRequestsAreLogged) {
  EXPECT_EQ("u?b=2",
            StringByAppendingURLParameters("u", {{"a", ""}, {"b", "2"}}));
  EXPECT_EQ(std::nullopt, StringByAppendingURLParameters("u", {}));
  EXPECT_EQ(std::nullopt, StringByAppendingURLValues("u", {"1"}, {}));
  EXPECT_EQ(std::nullopt, StringByAppendingURLValues("u", {"1"}, {"a", "b"}));
  // One line for the skipped pair "a", one for the empty map and two for the mismatched lists.
  // ASSERT stops the test before logged_[0] is read from an empty vector.
  ASSERT_EQ(4u, logged_.size());
  EXPECT_EQ("Error in AppendURLValue. Args key:a value:", logged_[0]);
}

}  // namespace
