/*
 * Checks the button group twice over: the pure geometry functions against worked numbers, and the
 * control by the frames and image views it produces. Background turns the image views into tuples
 * in drawing order, so one comparison covers names, places and stacking. ImageFolder supplies
 * images of chosen widths, since the widths of the caps decide how much is left for the centre.
 */
#include "LumoraiPhone/Sources/app/XButtonGroupControl.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "platform/uikit/bundle.h"

namespace phone {
namespace {

// In the order top, left, bottom, right. The group's height is then 3 + 58 + 11 = 72 and the side
// insets add 16 to its width.
constexpr EdgeInsets kInsets = {3, 8, 11, 8};

using Drawn = std::tuple<std::string, float, float, float, float>;

std::vector<Drawn> Background(const XButtonGroupControl& group) {
  std::vector<Drawn> drawn;
  for (const auto& view : group.background()->subviews()) {
    const cg::Rect& r = view->frame();
    // The cast holds because the control's drawImage adds nothing but image views to the
    // background.
    drawn.emplace_back(static_cast<uikit::ImageView*>(view)->imageName(), r.x,
                       r.y, r.width, r.height);
  }
  return drawn;
}

// Gives EXPECT_EQ something that can be compared and printed.
std::tuple<float, float, float, float> Tuple(const cg::Rect& r) {
  return {r.x, r.y, r.width, r.height};
}

// Resource images with only their PNG signature and header, which is all
// the group reads of them.
class ImageFolder {
 public:
  ImageFolder() {
    char path[] = "/tmp/button_group_test_XXXXXX";
    path_ = mkdtemp(path);
    uikit::SetBundleResourceDirectory(path_);
  }
  // The resource directory is process-wide, so it is reset before the folder goes and later tests
  // do not look into a deleted one.
  ~ImageFolder() {
    uikit::SetBundleResourceDirectory("");
    std::filesystem::remove_all(path_);
  }
  // Width and height are stored with the highest byte first: a width of 10 becomes 0, 0, 0, 10.
  void Add(const std::string& name, uint32_t width, uint32_t height) {
    std::ofstream file(path_ + "/" + name, std::ios::binary);
    const unsigned char head[] = {0x89,
                                  'P',
                                  'N',
                                  'G',
                                  '\r',
                                  '\n',
                                  0x1a,
                                  '\n',
                                  0,
                                  0,
                                  0,
                                  13,
                                  'I',
                                  'H',
                                  'D',
                                  'R',
                                  static_cast<unsigned char>(width >> 24),
                                  static_cast<unsigned char>(width >> 16),
                                  static_cast<unsigned char>(width >> 8),
                                  static_cast<unsigned char>(width),
                                  static_cast<unsigned char>(height >> 24),
                                  static_cast<unsigned char>(height >> 16),
                                  static_cast<unsigned char>(height >> 8),
                                  static_cast<unsigned char>(height)};
    file.write(reinterpret_cast<const char*>(head), sizeof(head));
  }

 private:
  std::string path_;
};

TEST(ButtonGroupGeometryTest, SizesAndBackgrounds) {
  const struct {
    size_t count;
    float width;
    // Background of each button.
    std::vector<std::tuple<float, float, float, float>> backgrounds;
  } kCases[] = {
      {0, 16, {}},
      {1, 106, {{0, 0, 106, 72}}},
      {3, 286, {{0, 0, 98, 72}, {98, 0, 90, 72}, {188, 0, 98, 72}}},
  };
  for (const auto& c : kCases) {
    const cg::Size size = button_group::FitSize(c.count, kInsets);
    EXPECT_EQ(c.width, size.width) << c.count;
    EXPECT_EQ(72, size.height) << c.count;
    // Does not run for a count of 0, so the empty list of backgrounds is never indexed.
    for (size_t i = 0; i < c.count; ++i) {
      EXPECT_EQ(c.backgrounds[i], Tuple(button_group::BackgroundRect(
                                      i, c.count, c.width, kInsets)))
          << c.count << " " << i;
    }
  }
  // The second button starts at 8 + 90 = 98, below the top inset of 3.
  EXPECT_EQ(Tuple({98, 3, 90, 58}),
            Tuple(button_group::ButtonFrame(1, kInsets)));
  EXPECT_EQ(Tuple({98, 3, 1, 58}),
            Tuple(button_group::SeparatorRect({98, 0, 90, 72}, kInsets)));
  // No left cap and a right cap of 12: the centre takes 98 - 12 = 86, and the right part starts at
  // 188 + 86 = 274.
  const button_group::ThreeParts parts =
      button_group::ThreePartRects({188, 0, 98, 72}, 0, 12);
  EXPECT_EQ(Tuple({188, 0, 0, 72}), Tuple(parts.left));
  EXPECT_EQ(Tuple({188, 0, 86, 72}), Tuple(parts.centre));
  EXPECT_EQ(Tuple({274, 0, 12, 72}), Tuple(parts.right));
}

// Three buttons: the group's size, the buttons' frames and the background
// parts, the caps at their images' widths, a separator before every button
// but the first, the selected parts under a selected button.
TEST(XButtonGroupControlTest, ThreeButtonsDrawTheirParts) {
  // Has to exist before the group draws, because the cap widths are read then. The centre and
  // separator images have no files here: their rectangles do not depend on an image size.
  ImageFolder images;
  images.Add("back_left.png", 10, 72);
  images.Add("back_right.png", 12, 72);
  images.Add("back_selected_left.png", 6, 72);
  XButtonGroupControl group;
  // The zero size is replaced as soon as the group fits itself, while the origin 20, 233 must
  // survive.
  group.setFrame({20, 233, 0, 0});
  group.setContentEdgeInsets(kInsets);
  // Index 99 lies beyond the end, so each button is appended and the tags keep this order.
  for (int tag : {101, 102, 100})
    group.insertButtonAtIndex(99, "t", "icon.png", nullptr, tag);
  EXPECT_EQ(Tuple({20, 233, 286, 72}), Tuple(group.frame()));
  ASSERT_EQ(3u, group.count());
  EXPECT_EQ(Tuple({8, 3, 90, 58}), Tuple(group.items()[0]->frame()));
  EXPECT_EQ(Tuple({188, 3, 90, 58}), Tuple(group.items()[2]->frame()));
  // The first background is 98 wide, so a left cap of 10 leaves 88 for the centre. The last one is
  // 98 wide too, and its right cap of 12 leaves 86. A separator follows the parts of its own
  // button.
  EXPECT_EQ((std::vector<Drawn>{
                {"back_left.png", 0, 0, 10, 72},
                {"back_center.png", 10, 0, 88, 72},
                {"back_center.png", 98, 0, 90, 72},
                {"separator.png", 98, 3, 1, 58},
                {"back_center.png", 188, 0, 86, 72},
                {"back_right.png", 274, 0, 12, 72},
                {"separator.png", 188, 3, 1, 58},
            }),
            Background(group));

  // Tag 101 belongs to the first button. Its selected cap is only 6 wide, so the centre starts at
  // 6 and grows to 92.
  group.setSelected(true, 101);
  EXPECT_EQ((Drawn{"back_selected_left.png", 0, 0, 6, 72}),
            Background(group)[0]);
  EXPECT_EQ((Drawn{"back_selected_center.png", 6, 0, 92, 72}),
            Background(group)[1]);
}

TEST(XButtonGroupControlTest, ButtonsByIndexAndTag) {
  XButtonGroupControl group;
  std::vector<std::string> calls;
  group.insertButtonAtIndex(
      0, "a", "",
      [&](uikit::Button* button) {
        calls.push_back("action");
        button->setSelected(!button->selected());
      },
      7);
  // Goes in front of "a" and shares its tag, which sets up the lookup by tag below.
  group.insertButtonAtIndex(0, "b", "", nullptr, 7);
  // Index 5 is beyond the two buttons present, so "c" becomes the third.
  group.insertButtonAtIndex(5, "c", "", nullptr, 9);
  ASSERT_EQ(3u, group.numberOfButtons());
  EXPECT_EQ("b", group.items()[0]->currentTitle());
  EXPECT_EQ("c", group.items()[2]->currentTitle());
  // The insets are still zero, so the width is that of the buttons alone.
  EXPECT_EQ(3 * button_group::kButtonWidth, group.frame().width);

  // The first button with a tag answers for it.
  group.setSelected(true, 7);
  EXPECT_TRUE(group.items()[0]->selected());
  EXPECT_FALSE(group.items()[1]->selected());
  EXPECT_TRUE(group.isSelectedButtonWithTag(7));
  group.setEnabled(false, 9);
  EXPECT_FALSE(group.isEnabledButtonWithTag(9));
  EXPECT_FALSE(group.isSelectedButtonWithTag(5));
  EXPECT_FALSE(group.isEnabledButtonWithTag(5));
  // No button has this tag, so the call must pass without changing one.
  group.setSelected(true, 5);

  // The caller's action runs first; the background follows the state it
  // left.
  EXPECT_TRUE(group.items()[1]->tap());
  EXPECT_EQ(std::vector<std::string>{"action"}, calls);
  // There are no cap images in this test, so entry 0 is the centre of "b" and entry 1 that of "a";
  // the separator comes after it.
  EXPECT_EQ("back_selected_center.png", std::get<0>(Background(group)[1]));

  // Index 3 equals the count and is therefore one past the last button, so nothing is removed.
  group.removeButtonAtIndex(3);
  EXPECT_EQ(3u, group.count());
  group.removeButtonAtIndex(0);
  EXPECT_EQ("a", group.items()[0]->currentTitle());
  // "a" has moved from x = 90 to 0, which shows that removal lays out the remaining buttons again.
  EXPECT_EQ(Tuple({0, 0, 90, 58}), Tuple(group.items()[0]->frame()));
  group.removeAllButtons();
  EXPECT_EQ(0u, group.count());
  EXPECT_EQ(0, group.frame().width);
  EXPECT_TRUE(Background(group).empty());
}

}  // namespace
}  // namespace phone
