/*
 * Runs the component manager against a real library, which the fixture registers before each test
 * and unregisters afterwards. Because that unregistering must succeed, a test that leaves an
 * instance open fails in TearDown as well. The cases follow requests into the component, count
 * instances, make Open fail halfway, search by description and read indexed strings. A separate
 * test without the fixture tries a library that cannot be loaded.
 */
#include "platform/toolbox/component_manager.h"

#include <string>

#include "gtest/gtest.h"
#include "platform/toolbox/component_dispatch.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/pascal_string.h"

namespace toolbox {
namespace {

constexpr OSType kTest = FourCC("test");

class ComponentManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    component_ = RegisterComponentLibrary(TEST_COMPONENT_PATH, &error);
    ASSERT_NE(component_, nullptr) << error;
  }
  void TearDown() override {
    // Cleared here too, so a test that stops early at a failed assertion does not leave later
    // tests with failing allocations.
    SetAllocationFailureHookForTesting(nullptr);
    EXPECT_EQ(UnregisterComponent(component_), noErr);
  }

  Component component_ = nullptr;
};

TEST_F(ComponentManagerTest, RequestsReachTheComponentTyped) {
  ComponentInstance instance;
  ASSERT_EQ(OpenAComponent(component_, &instance), noErr);
  EXPECT_EQ(GetComponentVersion(instance), 0x10002);
  EXPECT_EQ(ComponentFunctionImplemented(instance, 1), 1);
  EXPECT_EQ(ComponentFunctionImplemented(instance, 2), 0);
  // Agrees with the answer above: a selector reported as not implemented is also refused when
  // called.
  EXPECT_EQ(CallComponent(instance, 2), badComponentSelector);

  int64_t sum = 0;
  Str31 echoed;
  // The answer is the instance count the component saw while opening.
  EXPECT_EQ(CallComponent(instance, 1, int16_t{-7}, 0x80000000u, true, "hello",
                          &sum, echoed),
            1);
  // Comes to 2147483642. The negative int16_t must keep its sign and the uint32_t must not gain
  // one on the way through the parameter words; a sign-extended 0x80000000 would make the sum
  // negative.
  EXPECT_EQ(sum, -7 + int64_t{0x80000000} + 1);
  EXPECT_EQ(PascalToString(echoed), "hello");
  // Too few parameter words never reach the routine.
  EXPECT_EQ(CallComponent(instance, 1, int16_t{1}), paramErr);
  EXPECT_EQ(CloseComponent(instance), noErr);
}

TEST_F(ComponentManagerTest, CountsInstancesAndRefusesUnregisterWhileOpen) {
  ComponentInstance first, second;
  ASSERT_EQ(OpenAComponent(component_, &first), noErr);
  ASSERT_EQ(OpenAComponent(component_, &second), noErr);
  EXPECT_EQ(CountComponentInstances(first), 2);
  // The refusal leaves the component registered, so both instances stay usable and TearDown can
  // still unregister it.
  EXPECT_EQ(UnregisterComponent(component_), validInstancesExist);
  CloseComponent(second);
  EXPECT_EQ(CountComponentInstances(first), 1);
  CloseComponent(first);
}

TEST_F(ComponentManagerTest, FailedOpenIsClosedAndDestroyed) {
  // The component's second allocation fails after it stored its storage;
  // only the Close that follows frees it (ASan reports a leak otherwise).
  int allocations = 0;
  SetAllocationFailureHookForTesting([&](Size) { return ++allocations == 2; });
  // A non-null start value shows that a failed open clears the caller's handle.
  ComponentInstance instance = reinterpret_cast<ComponentInstance>(1);
  EXPECT_EQ(OpenAComponent(component_, &instance), memFullErr);
  EXPECT_EQ(instance, nullptr);
  SetAllocationFailureHookForTesting(nullptr);
  ASSERT_EQ(OpenAComponent(component_, &instance), noErr);
  // Exactly 1 shows that the failed open gave its count back.
  EXPECT_EQ(CountComponentInstances(instance), 1);
  CloseComponent(instance);
}

TEST_F(ComponentManagerTest, FindsByDescription) {
  // Static because the record keeps only a pointer to it. The null entry point makes a component
  // that can be found but not opened.
  static const ComponentResource kOther = {
      {kTest, FourCC("two "), FourCC("Othr"), 0x4, 0}, nullptr, 0, nullptr, 0};
  Component other = RegisterComponent(&kOther, nullptr);
  ComponentInstance silent;
  // The failed open leaves no instance behind, or unregistering `other` at the end would be
  // refused.
  ASSERT_EQ(OpenAComponent(other, &silent), badComponentSelector);
  // `first` is the expected match and `second` the one after it. The fixture registers component_
  // before `other`, so a search that fits both must give them in that order.
  struct Case {
    ComponentDescription looking;
    Component first, second;
  } cases[] = {
      {{kTest, 0, 0, 0, 0}, component_, other},
      {{kTest, FourCC("two "), 0, 0, 0}, other, nullptr},
      {{0, 0, FourCC("Lumo"), 0, 0}, component_, nullptr},
      {{kTest, 0, 0, 0x4, 0x4}, other, nullptr},
      {{FourCC("vdig"), 0, 0, 0, 0}, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    // Components other tests left registered come before ours.
    Component found = FindNextComponent(nullptr, c.looking);
    // Stops at either of this test's components, not just the expected one, so a wrong match is
    // reported instead of skipped.
    while (found && found != c.first && found != other && found != component_) {
      found = FindNextComponent(found, c.looking);
    }
    EXPECT_EQ(found, c.first);
    if (found) {
      EXPECT_EQ(FindNextComponent(found, c.looking), c.second);
    }
  }
  EXPECT_EQ(UnregisterComponent(other), noErr);
  // The record is gone by now; the handle is only compared with the list, which no longer holds
  // it.
  EXPECT_EQ(UnregisterComponent(other), invalidComponentID);
}

TEST_F(ComponentManagerTest, IndexedStrings) {
  ComponentInstance instance;
  ASSERT_EQ(OpenAComponent(component_, &instance), noErr);
  Str255 text;
  ASSERT_EQ(GetComponentIndString(instance, text, 128, 2), noErr);
  EXPECT_EQ(PascalToString(text), "Test Picture");
  // The list has two strings: 3 is just past its end, 0 just before its start, and 200 is another
  // list's number.
  EXPECT_EQ(GetComponentIndString(instance, text, 128, 3), resNotFound);
  EXPECT_EQ(GetComponentIndString(instance, text, 128, 0), resNotFound);
  EXPECT_EQ(GetComponentIndString(instance, text, 200, 1), resNotFound);
  CloseComponent(instance);
}

TEST(ComponentLibraryTest, RefusesLibrariesWithoutAComponent) {
  std::string error;
  EXPECT_EQ(RegisterComponentLibrary("/nonexistent/x.so", &error), nullptr);
  EXPECT_NE(error, "");
}

}  // namespace
}  // namespace toolbox
