/*
 * Runs the bridge against a real file in a temporary folder: the fixture points the runtime folder
 * override at that folder, so the path the bridge works out is known and a test can read, replace
 * or write the file from outside. Checks go both ways, from bridge calls to bytes in the file and
 * from bytes in the file to the picture the bridge hands out. The last test drives SharedMemory
 * directly.
 */
#include "KestovaVDig/Sources/HostAppBridge.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "KestovaVDig/Sources/SharedMemory.h"
#include "base/test/scoped_test_dir.h"
#include "components/video/frame_file.h"
#include "gtest/gtest.h"
#include "platform/runtime_dir/runtime_dir.h"

namespace {

constexpr size_t kFileSize = component::kPluginFrameFileSize;

class HostAppBridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(scoped_dir_.path().empty());
    path_ = dir_ + "/com.trevalloc.shmem.KestovaVdig";
    setenv(runtime_dir::kOverrideVariable, dir_.c_str(), 1);
  }
  void TearDown() override { unsetenv(runtime_dir::kOverrideVariable); }

  std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  uint32_t Word(const std::string& file, size_t offset) {
    return component::ReadFrameWord(file.data(), offset);
  }

  base::test::ScopedTestDir scoped_dir_;
  // Initialised from scoped_dir_, so it has to stay declared after it: members are built in
  // declaration order.
  const std::string dir_ = scoped_dir_.path();
  std::string path_;
};

TEST_F(HostAppBridgeTest, CreatesTheMissingFileWithItsHeader) {
  HostAppBridge bridge;
  ASSERT_TRUE(bridge.Open());
  EXPECT_TRUE(bridge.SetFrameSize(320, 240));
  EXPECT_TRUE(bridge.SetPixelFormat(component::kFramePixelFormat2vuy));
  std::string file = ReadFile(path_);
  ASSERT_EQ(file.size(), kFileSize);
  // Width, height and pixel format are 32-bit words at offsets 8, 12 and 16, and the picture
  // starts at byte 20; from there on a new file reads as zeros.
  EXPECT_EQ(Word(file, 8), 320u);
  EXPECT_EQ(Word(file, 12), 240u);
  EXPECT_EQ(Word(file, 16), component::kFramePixelFormat2vuy);
  EXPECT_EQ(file.find_first_not_of('\0', 20), std::string::npos);
  struct stat st;
  ASSERT_EQ(stat(path_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(HostAppBridgeTest, LengthensTheHostsFileAndServesItsPicture) {
  std::string host_file(component::kHostFrameFileSize, '\0');
  for (size_t i = 20; i < host_file.size(); ++i) {
    // Since 7 is odd, the bytes run through all 256 values before repeating, so a picture served a
    // few bytes off its place would not match.
    host_file[i] = static_cast<char>(i * 7);
  }
  WriteFile(path_, host_file);
  HostAppBridge bridge;
  ASSERT_TRUE(bridge.Open());
  std::string file = ReadFile(path_);
  ASSERT_EQ(file.size(), kFileSize);
  EXPECT_EQ(file.substr(20, host_file.size() - 20), host_file.substr(20));

  char* data = nullptr;
  long size = 0;
  EXPECT_TRUE(bridge.GetFrame(&data, &size));
  ASSERT_EQ(size, 153600);
  EXPECT_EQ(std::string(data, size), host_file.substr(20, size));
  // In place: a later picture shows through the same pointer.
  int fd = open(path_.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(pwrite(fd, "\x11\x22", 2, 20), 2);
  close(fd);
  EXPECT_EQ(std::string(data, 2), "\x11\x22");
}

TEST_F(HostAppBridgeTest, GreyWithoutAFile) {
  HostAppBridge unopened;
  char* data = nullptr;
  long size = 0;
  EXPECT_FALSE(unopened.GetFrame(&data, &size));
  ASSERT_EQ(size, 153600);
  EXPECT_EQ(std::string(data, size), std::string(153600, '\x80'));

  setenv(runtime_dir::kOverrideVariable, (dir_ + "/missing").c_str(), 1);
  HostAppBridge bridge;
  EXPECT_FALSE(bridge.Open());
  EXPECT_FALSE(bridge.SetFrameSize(320, 240));
  EXPECT_FALSE(bridge.SetPixelFormat(component::kFramePixelFormat2vuy));
  EXPECT_FALSE(bridge.GetFrame(&data, &size));
  EXPECT_EQ(std::string(data, size), std::string(153600, '\x80'));
}

TEST_F(HostAppBridgeTest, CloseZeroesTheSizeAndTheDestructorKeepsIt) {
  {
    HostAppBridge bridge;
    ASSERT_TRUE(bridge.Open());
    bridge.SetFrameSize(320, 240);
  }
  // The first bridge has gone out of scope without Close, which leaves the width in the file; the
  // explicit Close below zeroes both words.
  EXPECT_EQ(Word(ReadFile(path_), 8), 320u);
  HostAppBridge bridge;
  ASSERT_TRUE(bridge.Open());
  bridge.Close();
  std::string file = ReadFile(path_);
  EXPECT_EQ(Word(file, 8), 0u);
  EXPECT_EQ(Word(file, 12), 0u);
  char* data;
  long size;
  EXPECT_FALSE(bridge.GetFrame(&data, &size));
}

TEST_F(HostAppBridgeTest, RefusesPlantedAndForeignFiles) {
  std::string victim = dir_ + "/victim";
  WriteFile(victim, "precious");
  // The path is now a link to another file. Open must refuse it, and the target must keep its
  // bytes and its length.
  ASSERT_EQ(symlink(victim.c_str(), path_.c_str()), 0);
  {
    HostAppBridge bridge;
    EXPECT_FALSE(bridge.Open());
  }
  EXPECT_EQ(ReadFile(victim), "precious");

  ASSERT_EQ(unlink(path_.c_str()), 0);
  WriteFile(path_, "foreign");
  // Giving a file to another user normally needs root, so under an ordinary account the test stops
  // here with a failure.
  ASSERT_EQ(chown(path_.c_str(), geteuid() + 1, getegid()), 0);
  HostAppBridge bridge;
  EXPECT_FALSE(bridge.Open());
  EXPECT_EQ(ReadFile(path_), "foreign");
}

TEST_F(HostAppBridgeTest, SharedMemoryBasics) {
  SharedMemory memory;
  EXPECT_FALSE(memory.Map(16));
  EXPECT_FALSE(memory.Unmap());
  std::string path;
  ASSERT_TRUE(memory.FilePathForMemoryName("block", &path));
  EXPECT_EQ(path, dir_ + "/com.trevalloc.shmem.block");
  // Read-only creation has no file mode.
  EXPECT_FALSE(memory.Create("block", true, false, 16));
  // The refused creation above must not have left a file behind, or this would open it.
  EXPECT_FALSE(memory.Open("block", false));

  ASSERT_TRUE(memory.Create("block", false, false, 16));
  ASSERT_TRUE(memory.Map(16));
  // Byte 3 is written through one object and read back below through another, so it has to travel
  // by way of the file.
  static_cast<char*>(memory.memory())[3] = 'x';
  EXPECT_TRUE(memory.Unmap());
  memory.Close();
  memory.Close();

  SharedMemory reader;
  ASSERT_TRUE(reader.Open("block", true));
  ASSERT_TRUE(reader.Map(16));
  EXPECT_EQ(static_cast<const char*>(reader.memory())[3], 'x');
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(reader.inode(), static_cast<uint32_t>(st.st_ino));
  reader.Close();

  EXPECT_TRUE(reader.Delete("block"));
  EXPECT_FALSE(PathExists(path));
  // Deleting a file that is already gone counts as success; a runtime folder that is not an
  // absolute path does not.
  EXPECT_TRUE(reader.Delete("block"));
  setenv(runtime_dir::kOverrideVariable, "relative", 1);
  EXPECT_FALSE(reader.Delete("block"));
}

}  // namespace
