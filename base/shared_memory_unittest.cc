/*
 * Exercises shared memory blocks against real files, each test in a temporary runtime folder
 * chosen through an environment variable. The tests look at a block from outside the object as
 * well: through the file's contents, its stat data, the folder listing and the descriptor's flags.
 * Where the behaviour concerns other processes, a child process does the checking and reports by
 * its exit result, 0 meaning success. The last test stands apart from the fixture because it needs
 * a folder with the wrong permissions.
 */
#include "base/shared_memory.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "base/file_path.h"
#include "base/logging.h"
#include "base/test/run_in_child.h"
#include "base/test/scoped_env_var.h"
#include "base/test/scoped_test_dir.h"
#include "platform/runtime_dir/runtime_dir.h"

namespace base {
namespace {

const uint32 kFrameFileSize = 307208;

// A file that cannot be opened reads as an empty string, so a comparison with expected contents
// fails instead of crashing.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Entries of dir whose names start with prefix, "." and ".." left out.
int CountEntries(const std::string& dir, const char* prefix) {
  int count = 0;
  DIR* listing = opendir(dir.c_str());
  while (const dirent* entry = readdir(listing)) {
    const std::string name = entry->d_name;
    // rfind with position 0 can match only at the start, which makes it a prefix test; an empty
    // prefix matches every name. The bool adds 0 or 1.
    count += name != "." && name != ".." && name.rfind(prefix, 0) == 0;
  }
  closedir(listing);
  return count;
}

// Each test gets a private runtime folder of its own.
class SharedMemoryTest : public ::testing::Test {
 protected:
  SharedMemoryTest()
      : runtime_(runtime_dir::kOverrideVariable, dir_.path().c_str()) {}

  // Spells the prefix out instead of using component::kShmemNamePrefix, so a change to that
  // constant fails the tests.
  std::string PathOf(const std::string& name) {
    return dir_.path() + "/com.trevalloc.shmem." + name;
  }

  // Must stay declared before runtime_, whose initialiser uses its path. Destruction runs in
  // reverse, so the variable's object goes before the folder's.
  test::ScopedTestDir dir_;
  test::ScopedEnvVar runtime_;
};

TEST_F(SharedMemoryTest, CreateMakesAZeroFilledFileInThePrivateFolder) {
  SharedMemory memory;
  // open_existing is true, yet the file is created, because a fresh object holds no descriptor.
  ASSERT_TRUE(memory.Create("KestovaVdig", false, true, kFrameFileSize));
  FilePath path;
  ASSERT_TRUE(memory.FilePathForMemoryName("KestovaVdig", &path));
  EXPECT_EQ(PathOf("KestovaVdig"), path.value());
  EXPECT_EQ(std::string(kFrameFileSize, '\0'), ReadAll(path.value()));
  struct stat info;
  ASSERT_EQ(0, stat(path.value().c_str(), &info));
  EXPECT_EQ(0600u, info.st_mode & 07777);
  // id() keeps 32 bits of the inode number, so the expected value is cut the same way.
  EXPECT_EQ(static_cast<uint32>(info.st_ino), memory.id());
  EXPECT_EQ(FD_CLOEXEC, fcntl(memory.handle().fd, F_GETFD));
  EXPECT_FALSE(memory.handle().auto_close);
  // Reserved, not sparse: a full filesystem fails here, not in a later write.
  EXPECT_GE(info.st_blocks * 512, kFrameFileSize);

  ASSERT_TRUE(memory.Map(kFrameFileSize));
  ASSERT_NE(nullptr, memory.memory());
  memcpy(memory.memory(), "frame", 5);
  // The text is read back only after unmapping and closing, which shows that the file outlives the
  // object's hold on it.
  memory.Close();
  EXPECT_EQ("frame", ReadAll(path.value()).substr(0, 5));
}

TEST_F(SharedMemoryTest, ExistingFileIsResizedOnlyWhenItsLengthDiffers) {
  const struct {
    size_t length;
    bool kept;
  } cases[] = {
      {kFrameFileSize, true}, {100, false}, {kFrameFileSize + 16, false}};
  // The 100-byte file keeps its 100 bytes and gains 307108 zeros. The one of 307224 bytes loses
  // its last 16, so common is 307208 and the expected zero tail is empty.
  for (const auto& c : cases) {
    std::string contents(c.length, 'c');
    std::ofstream(PathOf("block"), std::ios::binary) << contents;
    SharedMemory memory;
    ASSERT_TRUE(memory.Create("block", false, true, kFrameFileSize));
    memory.Close();
    const std::string after = ReadAll(PathOf("block"));
    ASSERT_EQ(kFrameFileSize, after.size()) << c.length;
    if (c.kept) {
      EXPECT_EQ(contents, after);
    } else {
      const size_t common = std::min<size_t>(c.length, kFrameFileSize);
      EXPECT_EQ(contents.substr(0, common), after.substr(0, common));
      EXPECT_EQ(std::string(kFrameFileSize - common, '\0'),
                after.substr(common));
    }
  }
}

TEST_F(SharedMemoryTest, OpenUsesTheFileAsItIs) {
  SharedMemory memory;
  EXPECT_FALSE(memory.Open("missing", false));
  // A failed Open must not leave a file behind, as Create would.
  EXPECT_EQ(0, CountEntries(dir_.path(), "com."));
  std::ofstream(PathOf("block"), std::ios::binary) << "abcd";
  ASSERT_TRUE(memory.Open("block", true));
  ASSERT_TRUE(memory.Map(4));
  EXPECT_EQ(0, memcmp(memory.memory(), "abcd", 4));
  EXPECT_EQ("abcd", ReadAll(PathOf("block")));
}

TEST_F(SharedMemoryTest, MappingStates) {
  SharedMemory memory;
  EXPECT_FALSE(memory.Map(16));
  EXPECT_FALSE(memory.Unmap());
  ASSERT_TRUE(memory.Create("block", false, false, 4096));
  // A failed mapping leaves the block open.
  EXPECT_FALSE(memory.Map(0));
  // mmap refuses a length of 0, so no mapping exists, but the descriptor survives and the next Map
  // succeeds without another Create.
  EXPECT_EQ(nullptr, memory.memory());
  ASSERT_TRUE(memory.Map(4096));
  EXPECT_TRUE(memory.Unmap());
  EXPECT_FALSE(memory.Unmap());
  EXPECT_EQ(nullptr, memory.memory());
  ASSERT_TRUE(memory.Map(4096));
  memory.Close();
  // The second Close finds neither a mapping nor a descriptor and does nothing.
  memory.Close();
  EXPECT_EQ(nullptr, memory.memory());
  EXPECT_FALSE(SharedMemory::IsHandleValid(memory.handle()));
}

TEST_F(SharedMemoryTest, CreateAgainReleasesWhatWasHeld) {
  SharedMemory memory;
  ASSERT_TRUE(memory.Create("first", false, false, 4096));
  ASSERT_TRUE(memory.Map(4096));
  // The system hands out the lowest free descriptor number, so an equal number after the second
  // Create proves that this one was released.
  const int first_fd = memory.handle().fd;
  ASSERT_TRUE(memory.Create("second", false, false, 4096));
  EXPECT_EQ(nullptr, memory.memory());
  // The first descriptor was closed, so the second reuses its number.
  EXPECT_EQ(first_fd, memory.handle().fd);

  // Held a descriptor and open_existing: the file must exist.
  EXPECT_FALSE(memory.Create("missing", false, true, 4096));
  // The object still held the descriptor of "second" when Create was called, so the file was
  // opened without O_CREAT and no entry may appear.
  EXPECT_EQ(0, CountEntries(dir_.path(), "com.trevalloc.shmem.missing"));
}

// With standard input closed, 0 is the lowest free number and the block receives it. This guards
// the >= 0 comparisons: a test for > 0 would treat the block as not open.
TEST_F(SharedMemoryTest, DescriptorZeroIsABlockLikeAnyOther) {
  const int saved_stdin = dup(STDIN_FILENO);
  ASSERT_GE(saved_stdin, 0);
  close(STDIN_FILENO);
  {
    SharedMemory memory;
    ASSERT_TRUE(memory.Create("block", false, false, 4096));
    EXPECT_EQ(0, memory.handle().fd);
    EXPECT_TRUE(SharedMemory::IsHandleValid(memory.handle()));
    EXPECT_TRUE(memory.Map(4096));
    memory.Close();
    // fcntl fails on a closed descriptor, so -1 shows that Close released number 0 too.
    EXPECT_EQ(-1, fcntl(0, F_GETFD));
  }
  dup2(saved_stdin, STDIN_FILENO);
  close(saved_stdin);
}

TEST_F(SharedMemoryTest, AdoptsAHandle) {
  SharedMemory owner;
  ASSERT_TRUE(owner.Create("block", false, false, 4096));
  ASSERT_TRUE(owner.Map(4096));
  static_cast<char*>(owner.memory())[7] = 'x';

  // The descriptor is duplicated because both objects close their own on destruction. The copy
  // refers to the same file, hence the equal ids and the byte visible through both mappings.
  SharedMemoryHandle handle(dup(owner.handle().fd), true);
  SharedMemory adopted(handle, true);
  EXPECT_EQ(owner.id(), adopted.id());
  ASSERT_TRUE(adopted.Map(4096));
  EXPECT_EQ('x', static_cast<const char*>(adopted.memory())[7]);

  EXPECT_FALSE(SharedMemory::IsHandleValid(SharedMemory::NULLHandle()));
  EXPECT_FALSE(SharedMemory::NULLHandle().auto_close);
  SharedMemoryHandle spare(dup(owner.handle().fd), true);
  SharedMemory::CloseHandle(spare);
  // CloseHandle takes a const reference, so spare.fd still has the old number and can be used to
  // show that it is closed.
  EXPECT_EQ(-1, fcntl(spare.fd, F_GETFD));
}

TEST_F(SharedMemoryTest, EmptyNameIsAPrivateUnlistedBlock) {
  SharedMemory memory;
  ASSERT_TRUE(memory.Create("", false, false, 4096));
  ASSERT_TRUE(memory.Map(4096));
  memset(memory.memory(), 'p', 4096);
  // The empty prefix counts every entry, so no file of any name may remain in the folder.
  EXPECT_EQ(0, CountEntries(dir_.path(), ""));
  struct stat info;
  ASSERT_EQ(0, fstat(memory.handle().fd, &info));
  EXPECT_EQ(4096, info.st_size);
  // A link count of 0 means the file has no name left; the open descriptor and the mapping keep
  // its bytes alive.
  EXPECT_EQ(0, info.st_nlink);
}

TEST_F(SharedMemoryTest, AnotherProcessSeesTheSameBytes) {
  SharedMemory memory;
  ASSERT_TRUE(memory.Create("KestovaVdig", false, true, kFrameFileSize));
  ASSERT_TRUE(memory.Map(kFrameFileSize));
  char* bytes = static_cast<char*>(memory.memory());
  memcpy(bytes + 20, "from parent", 11);

  // The child opens and maps the block by name with an object of its own, rather than using the
  // parent's mapping. Its results 1 and 2 tell a failed open or map from wrong bytes. The two
  // texts occupy bytes 20 to 30 and 100 to 109, so neither overwrites the other.
  EXPECT_EQ(0, test::RunInChild([] {
              SharedMemory child;
              if (!child.Create("KestovaVdig", false, true, kFrameFileSize) ||
                  !child.Map(kFrameFileSize)) {
                return 1;
              }
              char* child_bytes = static_cast<char*>(child.memory());
              if (memcmp(child_bytes + 20, "from parent", 11) != 0) {
                return 2;
              }
              memcpy(child_bytes + 100, "from child", 10);
              return 0;
            }));
  EXPECT_EQ(0, memcmp(bytes + 100, "from child", 10));
}

TEST_F(SharedMemoryTest, LockExcludesOtherProcesses) {
  SharedMemory memory;
  ASSERT_TRUE(memory.Create("block", false, false, 4096));
  // lockf locks belong to a process, and F_TEST reports success to the process that holds the
  // lock, so only a child can see it as taken. Result 1 means locked, or that the file could not
  // be opened.
  const auto child_can_lock = [this] {
    return test::RunInChild([this] {
      const int fd = open(PathOf("block").c_str(), O_RDWR);
      return lockf(fd, F_TEST, 0) == 0 ? 0 : 1;
    });
  };
  memory.Lock();
  EXPECT_EQ(1, child_can_lock());
  memory.Unlock();
  EXPECT_EQ(0, child_can_lock());
}

// Puts a symbolic link, a folder and a second hard link where blocks would go. Create must refuse
// each one before changing any length, or the victim's eight bytes would be altered.
TEST_F(SharedMemoryTest, RefusesWhatIsPlantedUnderTheName) {
  const std::string victim = dir_.path() + "/victim";
  std::ofstream(victim) << "precious";
  ASSERT_EQ(0, symlink(victim.c_str(), PathOf("KestovaVdig").c_str()));
  ASSERT_EQ(0, mkdir(PathOf("folder").c_str(), 0700));
  ASSERT_EQ(0, link(victim.c_str(), PathOf("linked").c_str()));

  // Log lines have to reach stderr for the capture to see them; logging is turned off again once
  // the text is collected.
  logging::BaseInitLoggingImpl_built_with_NDEBUG(
      nullptr, logging::LOG_ONLY_TO_STDERR, logging::LOCK_WITH_LOCK_IMPL,
      logging::APPEND_TO_OLD_LOG_FILE);
  ::testing::internal::CaptureStderr();
  SharedMemory memory;
  EXPECT_FALSE(memory.Create("KestovaVdig", false, true, kFrameFileSize));
  EXPECT_FALSE(memory.Create("folder", false, true, kFrameFileSize));
  EXPECT_FALSE(memory.Create("linked", false, true, kFrameFileSize));
  const std::string log = ::testing::internal::GetCapturedStderr();
  logging::BaseInitLoggingImpl_built_with_NDEBUG(
      nullptr, logging::LOG_NONE, logging::LOCK_WITH_LOCK_IMPL,
      logging::APPEND_TO_OLD_LOG_FILE);

  EXPECT_EQ("precious", ReadAll(victim));
  EXPECT_NE(std::string::npos, log.find("Creating shared memory in " +
                                        PathOf("KestovaVdig") + " failed"))
      << log;
  // After the refusals no descriptor may be left, so there is nothing to map.
  EXPECT_FALSE(memory.Map(16));
}

TEST_F(SharedMemoryTest, DeleteRemovesTheNamedFile) {
  SharedMemory memory;
  ASSERT_TRUE(memory.Create("block", false, false, 4096));
  memory.Close();
  EXPECT_TRUE(memory.Delete("block"));
  EXPECT_EQ(0, CountEntries(dir_.path(), "com."));
  // The file is already gone, and deleting a missing block counts as success.
  EXPECT_TRUE(memory.Delete("block"));
}

// Mode 0755 lets other users read the folder, so it does not qualify as private. Named and unnamed
// blocks must both fail, and neither may leave an entry there.
TEST(SharedMemoryWithoutFolderTest, FailsWithoutAPrivateFolder) {
  test::ScopedTestDir dir;
  ASSERT_EQ(0, chmod(dir.path().c_str(), 0755));
  test::ScopedEnvVar runtime(runtime_dir::kOverrideVariable,
                             dir.path().c_str());
  SharedMemory memory;
  FilePath path;
  EXPECT_FALSE(memory.FilePathForMemoryName("block", &path));
  EXPECT_FALSE(memory.Create("block", false, false, 4096));
  EXPECT_FALSE(memory.Create("", false, false, 4096));
  EXPECT_FALSE(memory.Delete("block"));
  EXPECT_EQ(0, CountEntries(dir.path(), ""));
}

}  // namespace
}  // namespace base
