// A row of equal toggle buttons on a three-part background: the camera
// settings' speaker, mute and flashlight row. The geometry is a set of pure
// functions; the view lays its buttons out by them and keeps its
// background as image views under the buttons, which the front end draws.
// Main thread only.
#ifndef LUMORAIPHONE_SOURCES_APP_XBUTTONGROUPCONTROL_H_
#define LUMORAIPHONE_SOURCES_APP_XBUTTONGROUPCONTROL_H_

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "platform/cg/geometry.h"
#include "platform/uikit/view.h"

namespace phone {

struct EdgeInsets {
  float top = 0;
  float left = 0;
  float bottom = 0;
  float right = 0;
};

namespace button_group {

inline constexpr float kButtonWidth = 90;
inline constexpr float kButtonHeight = 58;

// The group's size for `count` buttons.
cg::Size FitSize(size_t count, const EdgeInsets& insets);
// Where button `index` lies in the group.
cg::Rect ButtonFrame(size_t index, const EdgeInsets& insets);
// The background of button `index` of `count` in a group `width` wide: the
// first one reaches the left edge, the last one the right edge.
cg::Rect BackgroundRect(size_t index,
                        size_t count,
                        float width,
                        const EdgeInsets& insets);
// The line before every button but the first.
cg::Rect SeparatorRect(const cg::Rect& background, const EdgeInsets& insets);

// A three-part image over `rect`: the caps at their own widths (0 for a
// missing part), the centre stretched between them.
struct ThreeParts {
  cg::Rect left;
  cg::Rect centre;
  cg::Rect right;
};
ThreeParts ThreePartRects(const cg::Rect& rect,
                          float left_width,
                          float right_width);

}  // namespace button_group

class XButtonGroupControl : public uikit::View {
 public:
  // Image names of the background's left, centre and right parts.
  using PartImages = std::vector<std::string>;

  XButtonGroupControl();

  // `index` beyond the last appends. The caller's action (when given) runs
  // before the group redraws for the button's new state.
  void insertButtonAtIndex(size_t index,
                           const std::string& title,
                           const std::string& image,
                           std::function<void(uikit::Button*)> action,
                           int tag);
  // Nothing for an index that does not exist.
  void removeButtonAtIndex(size_t index);
  void removeAllButtons();
  size_t count() const { return items_.size(); }
  size_t numberOfButtons() const { return items_.size(); }
  const std::vector<uikit::Button*>& items() const { return items_; }

  // The first button with `tag`; false when there is none.
  bool isSelectedButtonWithTag(int tag) const;
  bool isEnabledButtonWithTag(int tag) const;
  void setSelected(bool selected, int tag);
  void setEnabled(bool enabled, int tag);

  const EdgeInsets& contentEdgeInsets() const { return contentEdgeInsets_; }
  void setContentEdgeInsets(const EdgeInsets& insets);

  const PartImages& backImages() const { return backImages_; }
  const PartImages& highlightedBackImages() const {
    return highlightedBackImages_;
  }
  const std::string& separatorImage() const { return separatorImage_; }

  // The background under the buttons, as drawn last.
  uikit::View* background() const { return background_; }

 private:
  uikit::Button* buttonWithTag(int tag) const;
  void fitSize();
  void layoutSubviews();
  // Rebuilds the background for the buttons' states.
  void drawRect();
  void drawButtonAtIndex(size_t index);
  void drawThreePartImageInRect(const cg::Rect& rect,
                                const std::string& left,
                                const std::string& centre,
                                const std::string& right);
  void drawImage(const std::string& name, const cg::Rect& rect);

  PartImages backImages_;
  PartImages highlightedBackImages_;
  std::string separatorImage_;
  std::vector<uikit::Button*> items_;
  EdgeInsets contentEdgeInsets_;
  uikit::View* background_ = nullptr;
};

}  // namespace phone

#endif  // LUMORAIPHONE_SOURCES_APP_XBUTTONGROUPCONTROL_H_
