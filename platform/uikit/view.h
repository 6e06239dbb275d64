// The phone screens' widgets as state: every view keeps what a screen sets
// (frame, texts, flags, titles per state, segments, values) and what the
// user does comes in through the front end (scripted_front_end.h or the Qt
// window), which calls the same operations a touch would. No behaviour of a
// screen depends on pixels, so the screens are tested on this model alone.
//
// A view owns its subviews, except those it borrows: a container screen
// shows its child screens' views, which the children keep. Every change
// that a front end shows calls NoteChanged() so the front end redraws after
// the pass. Main thread only.
#ifndef PLATFORM_UIKIT_VIEW_H_
#define PLATFORM_UIKIT_VIEW_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/cg/geometry.h"

namespace avcapture {
class PreviewLayer;
}  // namespace avcapture

namespace uikit {

// The front end's redraw hook: called after any change to what is shown.
void SetChangeListener(std::function<void()> listener);
void NoteChanged();

class View {
 public:
  enum class Kind {
    kView,
    kLabel,
    kButton,
    kTextField,
    kTableView,
    kSegmentedControl,
    kSlider,
    kProgressView,
    kActivityIndicator,
    kImageView,
    kToolbar,
    kPreview,
    kWebView,
  };

  explicit View(const cg::Rect& frame = {});
  virtual ~View();
  View(const View&) = delete;
  View& operator=(const View&) = delete;

  virtual Kind kind() const { return Kind::kView; }
  // Unique for the life of the process, so a front end can key its widgets
  // on it.
  uint64_t serial() const { return serial_; }

  const cg::Rect& frame() const { return frame_; }
  void setFrame(const cg::Rect& frame);
  bool hidden() const { return hidden_; }
  void setHidden(bool hidden);
  bool userInteractionEnabled() const { return userInteractionEnabled_; }
  void setUserInteractionEnabled(bool enabled);
  int tag() const { return tag_; }
  void setTag(int tag) { tag_ = tag; }
  // A colour name; empty is transparent.
  const std::string& backgroundColor() const { return backgroundColor_; }
  void setBackgroundColor(std::string color);

  // Takes ownership and returns the view.
  template <class T>
  T* addSubview(std::unique_ptr<T> view) {
    T* raw = view.get();
    AddOwned(std::move(view));
    return raw;
  }
  // Shows `view`, which stays its owner's, as the last subview; it leaves
  // this view when either is destroyed.
  void addBorrowedSubview(View* view);
  // Takes `view` out: an owned view is destroyed, a borrowed one detached.
  void removeSubview(View* view);
  void removeFromSuperview();
  // Owned and borrowed alike, in order.
  const std::vector<View*>& subviews() const { return subviews_; }
  View* superview() const { return superview_; }
  // The first view of this tree, depth first, with `tag`.
  View* viewWithTag(int tag);

  // Neither this view nor one above it is hidden or refuses touches.
  bool takesTouches() const;

 private:
  void AddOwned(std::unique_ptr<View> view);

  const uint64_t serial_;
  cg::Rect frame_;
  bool hidden_ = false;
  bool userInteractionEnabled_ = true;
  int tag_ = 0;
  std::string backgroundColor_;
  View* superview_ = nullptr;
  std::vector<View*> subviews_;
  std::vector<std::unique_ptr<View>> owned_;
};

class Label : public View {
 public:
  using View::View;
  Kind kind() const override { return Kind::kLabel; }
  const std::string& text() const { return text_; }
  void setText(std::string text);
  // A colour name.
  const std::string& textColor() const { return textColor_; }
  void setColors(std::string text, std::string background);
  bool centered() const { return centered_; }
  void setCentered(bool centered);

 private:
  std::string text_;
  bool centered_ = false;
  std::string textColor_ = "black";
};

// Bits of a control's state; titles fall back to the normal one.
enum ControlState : unsigned {
  kControlStateNormal = 0,
  kControlStateHighlighted = 1,
  kControlStateDisabled = 2,
  kControlStateSelected = 4,
};

class Button : public View {
 public:
  using View::View;
  Kind kind() const override { return Kind::kButton; }

  void setTitle(const std::string& title, unsigned state);
  void setImage(const std::string& image_name, unsigned state);
  // For the current state (selected, disabled), else the normal one.
  std::string currentTitle() const;
  std::string currentImage() const;
  // A colour name for the title in every state; empty leaves the front
  // end's own.
  const std::string& titleColor() const { return titleColor_; }
  void setTitleColor(std::string color);
  bool selected() const { return selected_; }
  void setSelected(bool selected);
  bool enabled() const { return enabled_; }
  void setEnabled(bool enabled);
  void setAction(std::function<void(Button*)> action) {
    action_ = std::move(action);
  }

  // A touch: runs the action when the button is enabled and takes touches.
  // False when it was refused.
  bool tap();

 private:
  unsigned currentState() const;
  static std::string ForState(
      const std::vector<std::pair<unsigned, std::string>>& table,
      unsigned state);

  std::vector<std::pair<unsigned, std::string>> titles_;
  std::vector<std::pair<unsigned, std::string>> images_;
  std::string titleColor_;
  bool selected_ = false;
  bool enabled_ = true;
  std::function<void(Button*)> action_;
};

class TextField;

// What a field asks its delegate; the defaults allow everything.
class TextFieldDelegate {
 public:
  virtual bool textFieldShouldBeginEditing(TextField* /*field*/) {
    return true;
  }
  virtual void textFieldDidBeginEditing(TextField* /*field*/) {}
  // `replacement` is to replace `length` bytes at `location`.
  virtual bool textFieldShouldChangeCharacters(
      TextField* /*field*/,
      size_t /*location*/,
      size_t /*length*/,
      const std::string& /*replacement*/) {
    return true;
  }
  virtual bool textFieldShouldEndEditing(TextField* /*field*/) { return true; }
  virtual void textFieldDidEndEditing(TextField* /*field*/) {}
  virtual bool textFieldShouldReturn(TextField* /*field*/) { return true; }
  virtual bool textFieldShouldClear(TextField* /*field*/) { return true; }

 protected:
  virtual ~TextFieldDelegate() = default;
};

class TextField : public View {
 public:
  using View::View;
  ~TextField() override;
  Kind kind() const override { return Kind::kTextField; }

  const std::string& text() const { return text_; }
  void setText(std::string text);
  const std::string& placeholder() const { return placeholder_; }
  void setPlaceholder(std::string placeholder);
  // A colour name ("black", "red").
  const std::string& textColor() const { return textColor_; }
  void setTextColor(std::string color);
  void setDelegate(TextFieldDelegate* delegate) { delegate_ = delegate; }

  // The field being edited, if any.
  static TextField* firstResponder();
  bool isFirstResponder() const { return firstResponder() == this; }
  // Starts editing (ending another field's first); false when refused.
  bool becomeFirstResponder();
  // Ends editing; false when the delegate keeps the field editing.
  bool resignFirstResponder();

  // What the user does while editing; each becomes the first responder
  // first.
  bool type(const std::string& text);  // replaces the whole text
  void pressReturn();
  void clear();

 private:
  std::string text_;
  std::string placeholder_;
  std::string textColor_ = "black";
  TextFieldDelegate* delegate_ = nullptr;
};

class TableView;

struct TableViewCell {
  std::string text;
  std::string detailText;
  // An activity indicator in place of the accessory.
  bool busy = false;
  bool checked = false;
};

class TableViewDataSource {
 public:
  virtual int numberOfRows(TableView* table) = 0;
  virtual TableViewCell cellForRow(TableView* table, int row) = 0;

 protected:
  virtual ~TableViewDataSource() = default;
};

class TableViewDelegate {
 public:
  virtual void tableViewDidSelectRow(TableView* /*table*/, int /*row*/) {}

 protected:
  virtual ~TableViewDelegate() = default;
};

class TableView : public View {
 public:
  using View::View;
  Kind kind() const override { return Kind::kTableView; }

  void setDataSource(TableViewDataSource* source) { dataSource_ = source; }
  void setDelegate(TableViewDelegate* delegate) { delegate_ = delegate; }
  // Asks the data source again.
  void reloadData();
  const std::vector<TableViewCell>& cells() const { return cells_; }
  std::optional<int> selectedRow() const { return selectedRow_; }
  void deselectRow(int row);
  // A touch on a row; false when there is no such row or the table takes
  // no touches.
  bool selectRow(int row);

 private:
  TableViewDataSource* dataSource_ = nullptr;
  TableViewDelegate* delegate_ = nullptr;
  std::vector<TableViewCell> cells_;
  std::optional<int> selectedRow_;
};

class SegmentedControl : public View {
 public:
  static constexpr int kNoSegment = -1;

  using View::View;
  Kind kind() const override { return Kind::kSegmentedControl; }

  // `index` is clamped to the segments there are.
  void insertSegment(const std::string& title, size_t index);
  void removeAllSegments();
  const std::vector<std::string>& segments() const { return segments_; }
  int selectedSegmentIndex() const { return selected_; }
  // Sets the selection without running the action.
  void setSelectedSegmentIndex(int index);
  void setAction(std::function<void(SegmentedControl*)> action) {
    action_ = std::move(action);
  }
  // A touch on a segment; runs the action when the selection changed.
  bool touchSegment(int index);

 private:
  std::vector<std::string> segments_;
  int selected_ = kNoSegment;
  std::function<void(SegmentedControl*)> action_;
};

class Slider : public View {
 public:
  using View::View;
  Kind kind() const override { return Kind::kSlider; }

  float value() const { return value_; }
  void setValue(float value);
  float minimumValue() const { return minimum_; }
  float maximumValue() const { return maximum_; }
  void setRange(float minimum, float maximum);
  bool enabled() const { return enabled_; }
  void setEnabled(bool enabled);
  // Drawn upright, its maximum at the top.
  bool vertical() const { return vertical_; }
  void setVertical(bool vertical);
  void setAction(std::function<void(Slider*)> action) {
    action_ = std::move(action);
  }
  // A drag to the other end; runs the action.
  bool toggle();

 private:
  float value_ = 0;
  float minimum_ = 0;
  float maximum_ = 1;
  bool enabled_ = true;
  bool vertical_ = false;
  std::function<void(Slider*)> action_;
};

class ProgressView : public View {
 public:
  using View::View;
  Kind kind() const override { return Kind::kProgressView; }
  float progress() const { return progress_; }
  void setProgress(float progress);

 private:
  float progress_ = 0;
};

class ActivityIndicatorView : public View {
 public:
  using View::View;
  Kind kind() const override { return Kind::kActivityIndicator; }
  bool isAnimating() const { return animating_; }
  void startAnimating();
  void stopAnimating();

 private:
  bool animating_ = false;
};

class ImageView : public View {
 public:
  using View::View;
  Kind kind() const override { return Kind::kImageView; }
  const std::string& imageName() const { return imageName_; }
  void setImageName(std::string name);

 private:
  std::string imageName_;
};

// A bar of buttons; its items are its Button subviews, in order.
class Toolbar : public View {
 public:
  using View::View;
  Kind kind() const override { return Kind::kToolbar; }
};

// The live camera picture: the layer's newest frame, drawn by the window.
class PreviewView : public View {
 public:
  using View::View;
  Kind kind() const override { return Kind::kPreview; }
  avcapture::PreviewLayer* layer() const { return layer_; }
  // Not owned; null shows nothing.
  void setLayer(avcapture::PreviewLayer* layer);

 private:
  avcapture::PreviewLayer* layer_ = nullptr;
};

}  // namespace uikit

#endif  // PLATFORM_UIKIT_VIEW_H_
