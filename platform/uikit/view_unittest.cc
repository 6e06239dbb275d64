#include "platform/uikit/view.h"

#include <memory>

#include <gtest/gtest.h>

namespace uikit {
namespace {

// A container shows a view it does not own: the view takes touches as its
// container does, and whichever of the two goes first, the other is left
// whole (the sanitizers see any touch of freed memory).
TEST(ViewTest, BorrowedSubviewsLeaveOnEitherDestruction) {
  auto child = std::make_unique<View>();
  Button* button = child->addSubview(std::make_unique<Button>());
  {
    View container;
    container.addBorrowedSubview(child.get());
    EXPECT_EQ(&container, child->superview());
    container.setUserInteractionEnabled(false);
    EXPECT_FALSE(button->tap());
    container.setUserInteractionEnabled(true);
    EXPECT_TRUE(button->tap());

    // Moving it elsewhere takes it out of the first container.
    View other;
    other.addBorrowedSubview(child.get());
    EXPECT_TRUE(container.subviews().empty());
    container.addBorrowedSubview(child.get());
    EXPECT_TRUE(other.subviews().empty());
  }
  EXPECT_EQ(nullptr, child->superview());
  EXPECT_TRUE(button->takesTouches());

  View container;
  container.addBorrowedSubview(child.get());
  child.reset();
  EXPECT_TRUE(container.subviews().empty());

  // An owned view removed is destroyed with its own subviews.
  View* owned = container.addSubview(std::make_unique<View>());
  owned->addSubview(std::make_unique<Label>());
  container.removeSubview(owned);
  EXPECT_TRUE(container.subviews().empty());
}

}  // namespace
}  // namespace uikit
