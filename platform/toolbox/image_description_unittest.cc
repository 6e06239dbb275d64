/*
 * Builds a bare 86-byte description for each test, adds atoms to it and reads them back through
 * the public getter. Sizes are checked in both idSize and the handle, which must grow together.
 * The remaining cases damage idSize or an atom's size field, or make allocation fail, and expect
 * an error or an empty result.
 */
#include "platform/toolbox/image_description.h"

#include <cstring>

#include "gtest/gtest.h"
#include "platform/toolbox/memory.h"

namespace toolbox {
namespace {

constexpr OSType kEncw = FourCC("encw");

class ImageDescriptionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    description_ = NewHandleClear(sizeof(ImageDescription));
    // The cleared handle starts with idSize 0, which appending refuses as shorter than the record.
    ImageDescriptionOf(description_)->idSize = sizeof(ImageDescription);
  }
  void TearDown() override {
    SetAllocationFailureHookForTesting(nullptr);
    DisposeHandle(description_);
  }

  // The data of the index-th extension of type, or "" when there is none.
  std::string Extension(OSType type, long index = 1) {
    Handle extension = nullptr;
    if (GetImageDescriptionExtension(description_, &extension, type, index) !=
        noErr) {
      return "";
    }
    // Built with an explicit length, since the atom's data carries no terminator. The getter's
    // copy belongs to this helper, which disposes of it below.
    std::string data(*extension, GetHandleSize(extension));
    DisposeHandle(extension);
    return data;
  }

  ImageDescriptionHandle description_ = nullptr;
};

TEST_F(ImageDescriptionTest, ExtensionsFollowTheRecord) {
  ASSERT_EQ(AddImageDescriptionExtension(description_, "ab", 2, FourCC("fiel")),
            noErr);
  ASSERT_EQ(AddImageDescriptionExtension(description_, "xyz", 3, kEncw), noErr);
  ASSERT_EQ(AddImageDescriptionExtension(description_, "2nd", 3, kEncw), noErr);
  // Each atom adds 8 header bytes to its data: 2 become 10 and 3 become 11. The third atom
  // therefore starts at 107, so its header is read from an odd offset.
  EXPECT_EQ(ImageDescriptionOf(description_)->idSize, 86 + 10 + 11 + 11);
  EXPECT_EQ(GetHandleSize(description_), 86 + 10 + 11 + 11);
  EXPECT_EQ(Extension(FourCC("fiel")), "ab");
  EXPECT_EQ(Extension(kEncw, 1), "xyz");
  EXPECT_EQ(Extension(kEncw, 2), "2nd");
  EXPECT_EQ(Extension(kEncw, 3), "");
  EXPECT_EQ(Extension(FourCC("clap")), "");
}

TEST_F(ImageDescriptionTest, SetPropertyReplaces) {
  int32_t width = 320;
  // The first pass finds no atom and appends one; the second overwrites it with 160. The idSize of
  // 86 + 12 below shows that no second atom was added.
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(ICMImageDescriptionSetProperty(description_,
                                             kQTPropertyClass_ImageDescription,
                                             kEncw, sizeof(width), &width),
              noErr);
    width = 160;
  }
  EXPECT_EQ(ImageDescriptionOf(description_)->idSize, 86 + 12);
  int32_t stored;
  // The temporary string lives until the end of this statement, long enough for the copy.
  std::memcpy(&stored, Extension(kEncw).data(), sizeof(stored));
  EXPECT_EQ(stored, 160);
  EXPECT_EQ(ICMImageDescriptionSetProperty(description_, FourCC("othr"), kEncw,
                                           sizeof(width), &width),
            paramErr);
  // Two bytes are offered where four are stored.
  EXPECT_EQ(
      ICMImageDescriptionSetProperty(
          description_, kQTPropertyClass_ImageDescription, kEncw, 2, &width),
      paramErr);
}

TEST_F(ImageDescriptionTest, RefusesBadInput) {
  ImageDescriptionOf(description_)->idSize = 200;  // beyond the handle
  EXPECT_EQ(AddImageDescriptionExtension(description_, "a", 1, kEncw),
            paramErr);
  EXPECT_EQ(AddImageDescriptionExtension(nullptr, "a", 1, kEncw), paramErr);
  ImageDescriptionOf(description_)->idSize = sizeof(ImageDescription);
  // Makes the handle's growth fail. The idSize still being 86 afterwards shows that it is not
  // advanced before the memory is there.
  SetAllocationFailureHookForTesting([](Size) { return true; });
  EXPECT_EQ(AddImageDescriptionExtension(description_, "a", 1, kEncw),
            memFullErr);
  EXPECT_EQ(ImageDescriptionOf(description_)->idSize, 86);
}

TEST_F(ImageDescriptionTest, MalformedAtomsEndTheSearch) {
  ASSERT_EQ(AddImageDescriptionExtension(description_, "ab", 2, kEncw), noErr);
  int32_t huge = 1000;
  // Overwrites the atom's size field. Only 10 bytes remain from its header to the end, so a size
  // of 1000 ends the search although the type would match.
  std::memcpy(*description_ + sizeof(ImageDescription), &huge, sizeof(huge));
  EXPECT_EQ(Extension(kEncw), "");
}

}  // namespace
}  // namespace toolbox
