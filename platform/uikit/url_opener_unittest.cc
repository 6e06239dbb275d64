#include "platform/uikit/url_opener.h"

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "base/test/scoped_env_var.h"
#include "base/test/scoped_test_dir.h"

namespace uikit {
namespace {

// A stand-in opener on PATH that writes each argument it gets on a line of
// its own, then renames the file so the test sees it whole.
std::string WriteStubOpener(const std::string& folder) {
  const std::string path = folder + "/xdg-open";
  std::ofstream script(path);
  script << "#!/bin/sh\n"
            "out=\"$(dirname \"$0\")/args\"\n"
            "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$out.tmp\"\n"
            "mv \"$out.tmp\" \"$out\"\n";
  script.close();
  chmod(path.c_str(), 0700);
  return folder + "/args";
}

TEST(UrlOpenerTest, AddressReachesTheOpenerAsOneArgument) {
  base::test::ScopedTestDir folder;
  const std::string args = WriteStubOpener(folder.path());
  base::test::ScopedEnvVar path("PATH",
                                (folder.path() + ":/usr/bin:/bin").c_str());
  SpawningUrlOpener opener;

  const struct {
    const char* url;
    bool can_open;
  } kCases[] = {
      {"http://example.test/a;$(touch x) `id` b", true},
      {"HTTPS://example.test/", true},
      {"mailto:a@b.test?subject=x&body=y", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"http:", false},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(c.can_open, opener.CanOpen(c.url)) << c.url;

  const std::string url = kCases[0].url;
  ASSERT_TRUE(opener.Open(url));
  struct stat info;
  // The opener runs on its own; wait for it to finish, however long.
  while (stat(args.c_str(), &info) != 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::ifstream written(args);
  std::stringstream got;
  got << written.rdbuf();
  EXPECT_EQ(url + "\n", got.str());
  EXPECT_NE(0, stat((folder.path() + "/x").c_str(), &info));
}

}  // namespace
}  // namespace uikit
