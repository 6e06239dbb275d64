/*
 * Runs the lumora-capture program as a child process and checks its exit status, its output and
 * the pictures it writes. The test plays the host by putting a frame file in a private runtime
 * folder, and works out the expected pixels with its own YUV to RGB conversion. Capture leaves its
 * results in output_ and in the test's folder, so it has to run before Pixels or any check of the
 * output.
 */
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/color_utils.h"
#include "base/test/scoped_test_dir.h"
#include "components/video/frame_file.h"
#include "gtest/gtest.h"
#include "platform/cg/image.h"
#include "platform/cg/image_codec.h"
#include "platform/runtime_dir/runtime_dir.h"

extern char** environ;

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;

// A file that cannot be opened reads as an empty string, so a missing picture shows up as a failed
// comparison.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string ToRgb(const std::string& picture) {
  // The picture has two bytes a pixel, 153600 in all, and becomes three bytes a pixel, 230400.
  std::string rgb(kWidth * kHeight * 3, '\0');
  color_utils::YUV422toRGB(picture.data(), rgb.data(), kWidth, kHeight);
  return rgb;
}

class CaptureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(scoped_dir_.path().empty());
    runtime_ = dir_ + "/runtime";
    ASSERT_EQ(mkdir(runtime_.c_str(), 0700), 0);
  }

  // Runs lumora-capture with the runtime folder `runtime` and the arguments;
  // answers its exit status, its standard output in `output_`.
  int Capture(const std::string& runtime, std::vector<std::string> args) {
    std::vector<std::string> env_strings = {
        std::string(runtime_dir::kOverrideVariable) + "=" + runtime};
    for (char** e = environ; *e; ++e) {
      // An inherited override is left out, so that the child sees only the one set above.
      if (std::string(*e).rfind(runtime_dir::kOverrideVariable, 0) != 0) {
        env_strings.push_back(*e);
      }
    }
    // The fixed arguments go in front, so a test's own --plugin follows the default one; the
    // /nonexistent.so case depends on the later one being used.
    args.insert(args.begin(), {LUMORA_CAPTURE_PATH, "--plugin",
                               KESTOVA_VDIG_PATH, "--output", dir_});
    // These arrays point into args and env_strings, which must not change until the spawn is done.
    // Both need a null pointer at the end.
    std::vector<char*> argv, envp;
    for (std::string& a : args) {
      argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    for (std::string& e : env_strings) {
      envp.push_back(e.data());
    }
    envp.push_back(nullptr);
    std::string output_path = dir_ + "/stdout";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Output goes to a file that each run truncates, so output_ holds one run's text, and the
    // child cannot block on a full pipe while the test waits for it.
    posix_spawn_file_actions_addopen(&actions, 1, output_path.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid;
    int spawned =
        posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(spawned, 0);
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    output_ = ReadFile(output_path);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // The host's side: a frame file of the host's length holding `picture`.
  void WriteFrameFile(const std::string& picture) {
    // The replaced range is as long as the picture, so the file keeps the host's length and is
    // zero outside the picture.
    std::string file(component::kHostFrameFileSize, '\0');
    file.replace(component::kFramePictureOffset, picture.size(), picture);
    std::ofstream(runtime_ + "/com.trevalloc.shmem.KestovaVdig",
                  std::ios::binary)
        << file;
  }

  // The RGB pixels of frame n in the given format.
  std::string Pixels(int n, const char* extension) {
    char name[32];
    snprintf(name, sizeof(name), "/frame-%04d.%s", n, extension);
    std::string file = ReadFile(dir_ + name);
    if (std::string(extension) == "ppm") {
      const std::string head = "P6\n320 240\n255\n";
      EXPECT_EQ(file.substr(0, head.size()), head);
      // The min keeps substr from throwing when the file is shorter than the header; the result is
      // then empty.
      return file.substr(std::min(head.size(), file.size()));
    }
    std::unique_ptr<cg::Image> image = cg::DecodePNG(file.data(), file.size());
    if (!image) {
      return "";
    }
    EXPECT_EQ(image->width(), 320u);
    EXPECT_EQ(image->height(), 240u);
    // A, R, G, B pixels.
    std::string rgb;
    for (size_t y = 0; y < image->height(); ++y) {
      // Rows are found by bytes_per_row, since a row may be padded beyond width * 4. The + 1 skips
      // A, so pixel 2 copies bytes 9 to 11.
      const uint8_t* row = image->bytes() + y * image->bytes_per_row();
      for (size_t x = 0; x < image->width(); ++x) {
        rgb.append(reinterpret_cast<const char*>(row + x * 4 + 1), 3);
      }
    }
    return rgb;
  }

  base::test::ScopedTestDir scoped_dir_;
  // Initialized from scoped_dir_, so it must stay declared after it.
  const std::string dir_ = scoped_dir_.path();
  std::string runtime_;
  std::string output_;
};

TEST_F(CaptureTest, CapturesTheHostsPictureExactly) {
  std::string picture(kWidth * kHeight * 2, '\0');
  for (size_t i = 0; i < picture.size(); ++i) {
    // Values stay within 16 to 235 and shift by 3 more on each 640-byte row, so misplaced rows or
    // columns would show: byte 0 is 16 and byte 640, the start of the next row, is 99.
    picture[i] = static_cast<char>(16 + (i * 7 + i / 640 * 3) % 220);
  }
  WriteFrameFile(picture);
  ASSERT_EQ(
      Capture(runtime_, {"--frames", "3", "--fps", "30", "--format", "ppm"}), 0)
      << output_;
  EXPECT_NE(output_.find("captured 3 frames"), std::string::npos);
  std::string expected = ToRgb(picture);
  for (int n = 1; n <= 3; ++n) {
    // Comparing inside EXPECT_TRUE keeps a failure from printing both 230400-byte strings.
    EXPECT_TRUE(Pixels(n, "ppm") == expected) << n;
  }
  // The plug-in asked for its size in the file's header.
  std::string file = ReadFile(runtime_ + "/com.trevalloc.shmem.KestovaVdig");
  ASSERT_EQ(file.size(), component::kPluginFrameFileSize);
  EXPECT_EQ(component::ReadFrameWord(file.data(), 8), 320u);
  EXPECT_EQ(component::ReadFrameWord(file.data(), 12), 240u);
  // The picture must come through the run untouched, although the header was written.
  EXPECT_EQ(file.substr(20, picture.size()), picture);

  ASSERT_EQ(Capture(runtime_, {"--frames", "1", "--format", "png"}), 0)
      << output_;
  EXPECT_TRUE(Pixels(1, "png") == expected);
}

TEST_F(CaptureTest, WithoutTheFileFramesAreGrey) {
  // This folder is never created, so there is no frame file to find; the run must still succeed
  // and say "assumed".
  ASSERT_EQ(Capture(dir_ + "/missing", {"--frames", "2", "--format", "ppm"}), 0)
      << output_;
  EXPECT_NE(output_.find("assumed"), std::string::npos);
  // With every byte at 0x80 both colour differences are neutral, which leaves a plain grey.
  std::string grey = ToRgb(std::string(kWidth * kHeight * 2, '\x80'));
  EXPECT_TRUE(Pixels(2, "ppm") == grey);
}

TEST_F(CaptureTest, CountsAndRefusesBadArguments) {
  EXPECT_EQ(Capture(runtime_, {"--frames", "4", "--format", "count"}), 0);
  EXPECT_NE(output_.find("captured 4 frames"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/frame-0001.png"));
  // Status 2 marks a refused argument, including a --frames with no value after it, and 1 a
  // plug-in path that does not exist. A rate of 31 is refused where the first test's 30 is
  // accepted.
  struct Case {
    std::vector<std::string> args;
    int status;
  } cases[] = {
      {{"--frames", "0"}, 2},
      {{"--fps", "31"}, 2},
      {{"--format", "gif"}, 2},
      {{"--frames"}, 2},
      {{"--plugin", "/nonexistent.so"}, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Capture(runtime_, c.args), c.status) << c.args[0];
  }
}

}  // namespace
