/*
 * Lays out a row of equal buttons and paints a background of image views beneath them. The
 * functions in button_group compute the rectangles from the button count and the insets; the
 * control applies them. A change of buttons or insets runs fitSize, then layoutSubviews, then
 * drawRect, and drawRect relies on the width that fitSize has set. A change of selection needs
 * drawRect alone.
 */
#include "LumoraiPhone/Sources/app/XButtonGroupControl.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "platform/uikit/bundle.h"

namespace phone {
namespace button_group {

// Three buttons with side insets of 8 give 3 * 90 + 16 = 286. With no buttons the insets alone
// remain.
cg::Size FitSize(size_t count, const EdgeInsets& insets) {
  return {count * kButtonWidth + insets.left + insets.right,
          insets.top + kButtonHeight + insets.bottom};
}

cg::Rect ButtonFrame(size_t index, const EdgeInsets& insets) {
  return {insets.left + index * kButtonWidth, insets.top, kButtonWidth,
          kButtonHeight};
}

// With side insets of 8, three buttons and a width of 286, the first spans 0 to 98, the middle one
// 98 to 188 and the last, from 286 - 90 - 8 = 188, the rest to 286.
cg::Rect BackgroundRect(size_t index,
                        size_t count,
                        float width,
                        const EdgeInsets& insets) {
  const float height = insets.top + kButtonHeight + insets.bottom;
  cg::Rect rect{insets.left + index * kButtonWidth, 0, kButtonWidth, height};
  if (index == 0) {
    rect.x = 0;
    rect.width = insets.left + kButtonWidth;
  } else if (index + 1 == count) {
    rect.x = width - kButtonWidth - insets.right;
  }
  // Kept apart from the branches above because a single button is both first and last: it takes
  // the left inset there and the right one here, 8 + 90 + 8 = 106.
  if (index + 1 == count)
    rect.width += insets.right;
  return rect;
}

// The background covers the full height, so the insets are taken off again to make the line as
// tall as a button.
cg::Rect SeparatorRect(const cg::Rect& background, const EdgeInsets& insets) {
  return {background.x, insets.top, 1,
          background.height - insets.top - insets.bottom};
}

// Caps wider than `rect` together give the centre a negative width, which drawImage then skips.
ThreeParts ThreePartRects(const cg::Rect& rect,
                          float left_width,
                          float right_width) {
  return {
      {rect.x, rect.y, left_width, rect.height},
      {rect.x + left_width, rect.y, rect.width - left_width - right_width,
       rect.height},
      {rect.x + rect.width - right_width, rect.y, right_width, rect.height},
  };
}

}  // namespace button_group

XButtonGroupControl::XButtonGroupControl()
    : backImages_{"back_left.png", "back_center.png", "back_right.png"},
      highlightedBackImages_{"back_selected_left.png",
                             "back_selected_center.png",
                             "back_selected_right.png"},
      separatorImage_("separator.png") {
  // Added before any button, so it lies beneath them. fitSize uses the pointer and has to come
  // second.
  background_ = addSubview(std::make_unique<uikit::View>());
  fitSize();
}

void XButtonGroupControl::insertButtonAtIndex(
    size_t index,
    const std::string& title,
    const std::string& image,
    std::function<void(uikit::Button*)> action,
    int tag) {
  index = std::min(index, items_.size());
  auto button = std::make_unique<uikit::Button>();
  button->setTag(tag);
  button->setTitle(title, uikit::kControlStateNormal);
  button->setImage(image, uikit::kControlStateNormal);
  // The group's backgrounds are dark in every state.
  button->setTitleColor("white");
  // The redraw follows the action because the action may change the button's selection. The group
  // must still exist when the action returns.
  button->setAction([this, action = std::move(action)](uikit::Button* pressed) {
    if (action)
      action(pressed);
    drawRect();
  });
  // The plain pointer has to be taken before the move below empties `button`. The view owns the
  // button; items_ only records its order.
  items_.insert(items_.begin() + index, button.get());
  fitSize();
  addSubview(std::move(button));
  layoutSubviews();
  drawRect();
}

void XButtonGroupControl::removeButtonAtIndex(size_t index) {
  if (index >= items_.size())
    return;
  uikit::Button* button = items_[index];
  // Leaves the list first, so items_ never names a button that is no longer a subview.
  items_.erase(items_.begin() + index);
  removeSubview(button);
  fitSize();
  layoutSubviews();
  drawRect();
}

void XButtonGroupControl::removeAllButtons() {
  while (!items_.empty())
    removeButtonAtIndex(0);
}

uikit::Button* XButtonGroupControl::buttonWithTag(int tag) const {
  auto found =
      std::find_if(items_.begin(), items_.end(),
                   [tag](uikit::Button* b) { return b->tag() == tag; });
  return found == items_.end() ? nullptr : *found;
}

bool XButtonGroupControl::isSelectedButtonWithTag(int tag) const {
  uikit::Button* button = buttonWithTag(tag);
  return button && button->selected();
}

bool XButtonGroupControl::isEnabledButtonWithTag(int tag) const {
  uikit::Button* button = buttonWithTag(tag);
  return button && button->enabled();
}

// The background image depends on the selection, hence the redraw.
void XButtonGroupControl::setSelected(bool selected, int tag) {
  if (uikit::Button* button = buttonWithTag(tag))
    button->setSelected(selected);
  drawRect();
}

// No redraw, since drawButtonAtIndex does not look at the enabled state.
void XButtonGroupControl::setEnabled(bool enabled, int tag) {
  if (uikit::Button* button = buttonWithTag(tag))
    button->setEnabled(enabled);
}

void XButtonGroupControl::setContentEdgeInsets(const EdgeInsets& insets) {
  contentEdgeInsets_ = insets;
  fitSize();
  layoutSubviews();
  drawRect();
}

// Keeps the group's origin and replaces its size, so a size set from outside lasts only until the
// next change of buttons or insets.
void XButtonGroupControl::fitSize() {
  const cg::Size size =
      button_group::FitSize(items_.size(), contentEdgeInsets_);
  setFrame({frame().x, frame().y, size.width, size.height});
  background_->setFrame({0, 0, size.width, size.height});
}

void XButtonGroupControl::layoutSubviews() {
  for (size_t i = 0; i < items_.size(); ++i)
    items_[i]->setFrame(button_group::ButtonFrame(i, contentEdgeInsets_));
}

// Starts from nothing, so no image of an earlier state is left behind. Only background_ is
// cleared; the buttons are subviews of the group itself.
void XButtonGroupControl::drawRect() {
  while (!background_->subviews().empty())
    background_->removeSubview(background_->subviews().back());
  for (size_t i = 0; i < items_.size(); ++i)
    drawButtonAtIndex(i);
}

void XButtonGroupControl::drawButtonAtIndex(size_t index) {
  const PartImages& parts =
      items_[index]->selected() ? highlightedBackImages_ : backImages_;
  const bool first = index == 0;
  const bool last = index + 1 == items_.size();
  const cg::Rect rect = button_group::BackgroundRect(
      index, items_.size(), frame().width, contentEdgeInsets_);
  // Only the ends of the row have caps. An inner button passes empty names for them, and its
  // centre fills the whole width.
  drawThreePartImageInRect(rect, first ? parts[0] : std::string(), parts[1],
                           last ? parts[2] : std::string());
  // Added after this button's background, so that it is drawn on top of it.
  if (!first)
    drawImage(separatorImage_,
              button_group::SeparatorRect(rect, contentEdgeInsets_));
}

void XButtonGroupControl::drawThreePartImageInRect(const cg::Rect& rect,
                                                   const std::string& left,
                                                   const std::string& centre,
                                                   const std::string& right) {
  const button_group::ThreeParts parts =
      button_group::ThreePartRects(rect, uikit::BundleImageSize(left).width,
                                   uikit::BundleImageSize(right).width);
  drawImage(left, parts.left);
  drawImage(centre, parts.centre);
  drawImage(right, parts.right);
}

void XButtonGroupControl::drawImage(const std::string& name,
                                    const cg::Rect& rect) {
  // Also covers a cap whose image has no width, which would otherwise leave an empty view in the
  // background.
  if (name.empty() || rect.width <= 0)
    return;
  auto image = std::make_unique<uikit::ImageView>(rect);
  image->setImageName(name);
  background_->addSubview(std::move(image));
}

}  // namespace phone
