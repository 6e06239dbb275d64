/*
 * Tests handles and pointers through the public calls: resizing, the lock bit, null handles and
 * failed allocations. The fixture clears the failure hook after each test, and the tests read
 * MemError() directly after the call they check.
 */
#include "platform/toolbox/memory.h"

#include <cstring>

#include "gtest/gtest.h"

namespace toolbox {
namespace {

class MemoryTest : public ::testing::Test {
 protected:
  // The hook is global, and one test's hook refers to a local counter, so it must not outlive the
  // test.
  void TearDown() override { SetAllocationFailureHookForTesting(nullptr); }
};

TEST_F(MemoryTest, HandleResizeKeepsContentsAndZeroFillsGrowth) {
  Handle handle = NewHandleClear(4);
  ASSERT_NE(handle, nullptr);
  std::memcpy(*handle, "abcd", 4);
  SetHandleSize(handle, 8);
  ASSERT_EQ(MemError(), noErr);
  ASSERT_EQ(GetHandleSize(handle), 8);
  EXPECT_EQ(std::memcmp(*handle, "abcd\0\0\0\0", 8), 0);
  // Shrinking from 8 to 2 copies only the smaller size, so "ab" is what remains.
  SetHandleSize(handle, 2);
  EXPECT_EQ(GetHandleSize(handle), 2);
  EXPECT_EQ(std::memcmp(*handle, "ab", 2), 0);
  DisposeHandle(handle);
}

TEST_F(MemoryTest, LockState) {
  Handle handle = NewHandleClear(0);
  EXPECT_EQ(HGetState(handle), 0);
  HLock(handle);
  int8_t locked = HGetState(handle);
  EXPECT_EQ(locked & kHandleLockedState, kHandleLockedState);
  HUnlock(handle);
  EXPECT_EQ(HGetState(handle), 0);
  HSetState(handle, locked);
  EXPECT_EQ(HGetState(handle), locked);
  DisposeHandle(handle);
}

TEST_F(MemoryTest, NullHandles) {
  EXPECT_EQ(GetHandleSize(nullptr), 0);
  EXPECT_EQ(MemError(), nilHandleErr);
  SetHandleSize(nullptr, 4);
  EXPECT_EQ(MemError(), nilHandleErr);
  HLock(nullptr);
  EXPECT_EQ(MemError(), nilHandleErr);
}

TEST_F(MemoryTest, FailedAllocationsReportMemFull) {
  Handle handle = NewHandleClear(4);
  std::memcpy(*handle, "abcd", 4);
  // Installed after the handle exists, so the failed resize below has contents to preserve.
  SetAllocationFailureHookForTesting([](Size) { return true; });
  EXPECT_EQ(NewPtrClear(8), nullptr);
  EXPECT_EQ(MemError(), memFullErr);
  EXPECT_EQ(NewHandleClear(8), nullptr);
  EXPECT_EQ(MemError(), memFullErr);
  SetHandleSize(handle, 100);
  EXPECT_EQ(MemError(), memFullErr);
  EXPECT_EQ(GetHandleSize(handle), 4);
  EXPECT_EQ(std::memcmp(*handle, "abcd", 4), 0);
  // Disposing allocates nothing, so it works while the hook fails every request.
  DisposeHandle(handle);

  // The second allocation of a handle (its data) failing leaks nothing.
  int calls = 0;
  // NewHandleClear asks the hook twice: call 1 is for the block and passes, call 2 is for the data
  // and fails.
  SetAllocationFailureHookForTesting([&](Size) { return ++calls == 2; });
  EXPECT_EQ(NewHandleClear(8), nullptr);
  EXPECT_EQ(MemError(), memFullErr);
}

}  // namespace
}  // namespace toolbox
