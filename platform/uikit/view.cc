/*
 * Keeps a tree of widgets as plain state and applies the user's touches to it. A change to what is
 * shown is stored first and then reported through one process-wide listener, so the listener reads
 * the new state. Touch operations first ask takesTouches(), which looks up the tree, and then run
 * an action or a delegate call. Text editing shares one more process-wide value, the field being
 * edited, which passes between fields by the resign and become calls.
 */
#include "platform/uikit/view.h"

#include <algorithm>
#include <atomic>

namespace uikit {
namespace {

// Made on first use and never destroyed, so a view destroyed during static teardown can still
// report its removal.
std::function<void()>& ChangeListener() {
  static auto* listener = new std::function<void()>;
  return *listener;
}

// Counts from 1, so 0 is not given to a view.
uint64_t NextSerial() {
  static std::atomic<uint64_t> next{1};
  return next++;
}

TextField* g_first_responder = nullptr;

}  // namespace

void SetChangeListener(std::function<void()> listener) {
  ChangeListener() = std::move(listener);
}

void NoteChanged() {
  // Calling an empty std::function throws, so having no listener must be checked for.
  if (ChangeListener())
    ChangeListener()();
}

View::View(const cg::Rect& frame) : serial_(NextSerial()), frame_(frame) {}

View::~View() {
  // Leaves the parent while subviews_ is intact. The children's superview_ is then cleared before
  // owned_ is destroyed, so an owned child's own destructor finds no parent and does not call back
  // into this half-destroyed view.
  removeFromSuperview();
  // Borrowed views outlive this one; owned ones go with it.
  for (View* child : subviews_)
    child->superview_ = nullptr;
}

void View::setFrame(const cg::Rect& frame) {
  frame_ = frame;
  NoteChanged();
}

void View::setHidden(bool hidden) {
  hidden_ = hidden;
  NoteChanged();
}

void View::setUserInteractionEnabled(bool enabled) {
  userInteractionEnabled_ = enabled;
}

void View::AddOwned(std::unique_ptr<View> view) {
  // Linked through the raw pointer first, because the move on the next line empties `view`.
  addBorrowedSubview(view.get());
  owned_.push_back(std::move(view));
}

void View::addBorrowedSubview(View* view) {
  // A view has one parent at a time. If its present parent owns it, this call destroys it, so pass
  // a view that is borrowed or has no parent. Adding a borrowed view again moves it to the end.
  view->removeFromSuperview();
  view->superview_ = this;
  subviews_.push_back(view);
  NoteChanged();
}

void View::removeSubview(View* view) {
  auto it = std::find(subviews_.begin(), subviews_.end(), view);
  if (it == subviews_.end())
    return;
  subviews_.erase(it);
  // Both links are cut before the owned entry is erased. Erasing destroys the view, and its
  // destructor calls removeFromSuperview(), which must find no parent. After that, `view` dangles
  // for an owned child.
  view->superview_ = nullptr;
  auto owned = std::find_if(owned_.begin(), owned_.end(),
                            [view](const std::unique_ptr<View>& child) {
                              return child.get() == view;
                            });
  if (owned != owned_.end())
    owned_.erase(owned);
  NoteChanged();
}

void View::removeFromSuperview() {
  if (superview_)
    superview_->removeSubview(this);
}

// Tests this view before its children. Tags start at 0, so viewWithTag(0) on an untagged view
// returns that view itself.
View* View::viewWithTag(int tag) {
  if (tag_ == tag)
    return this;
  for (View* child : subviews_) {
    if (View* found = child->viewWithTag(tag))
      return found;
  }
  return nullptr;
}

bool View::takesTouches() const {
  for (const View* view = this; view; view = view->superview_) {
    if (view->hidden_ || !view->userInteractionEnabled_)
      return false;
  }
  return true;
}

void View::setBackgroundColor(std::string color) {
  backgroundColor_ = std::move(color);
  NoteChanged();
}

void Label::setText(std::string text) {
  text_ = std::move(text);
  NoteChanged();
}

void Label::setColors(std::string text, std::string background) {
  textColor_ = std::move(text);
  // Gives the change notice for both colours, so the text colour is stored before it.
  setBackgroundColor(std::move(background));
}

void Label::setCentered(bool centered) {
  centered_ = centered;
  NoteChanged();
}

// Keeps one entry per state value: a second title for the same state replaces the first.
void Button::setTitle(const std::string& title, unsigned state) {
  auto it =
      std::find_if(titles_.begin(), titles_.end(),
                   [state](const auto& entry) { return entry.first == state; });
  if (it != titles_.end())
    it->second = title;
  else
    titles_.emplace_back(state, title);
  NoteChanged();
}

void Button::setImage(const std::string& image_name, unsigned state) {
  auto it =
      std::find_if(images_.begin(), images_.end(),
                   [state](const auto& entry) { return entry.first == state; });
  if (it != images_.end())
    it->second = image_name;
  else
    images_.emplace_back(state, image_name);
  NoteChanged();
}

void Button::setTitleColor(std::string color) {
  titleColor_ = std::move(color);
  NoteChanged();
}

// Disabled wins over selected, and the two are not combined: a selected, disabled button gives 2,
// so a title stored under 6 is not picked.
unsigned Button::currentState() const {
  if (!enabled_)
    return kControlStateDisabled;
  return selected_ ? kControlStateSelected : kControlStateNormal;
}

std::string Button::ForState(
    const std::vector<std::pair<unsigned, std::string>>& table,
    unsigned state) {
  // Tries the wanted state, then the normal one. With titles for 0 and 4, state 4 finds its own
  // and state 2 falls back to that of 0. With neither present the result is empty.
  for (unsigned wanted : {state, static_cast<unsigned>(kControlStateNormal)}) {
    for (const auto& entry : table) {
      if (entry.first == wanted)
        return entry.second;
    }
  }
  return {};
}

std::string Button::currentTitle() const {
  return ForState(titles_, currentState());
}

std::string Button::currentImage() const {
  return ForState(images_, currentState());
}

void Button::setSelected(bool selected) {
  selected_ = selected;
  NoteChanged();
}

void Button::setEnabled(bool enabled) {
  enabled_ = enabled;
  NoteChanged();
}

bool Button::tap() {
  if (!enabled_ || !takesTouches())
    return false;
  if (action_) {
    // The action may replace itself.
    const std::function<void(Button*)> action = action_;
    // Runs from the local copy, and no member is read afterwards, so the action may even destroy
    // this button.
    action(this);
  }
  return true;
}

// Clears the shared pointer without asking or telling the delegate.
TextField::~TextField() {
  if (g_first_responder == this)
    g_first_responder = nullptr;
}

void TextField::setText(std::string text) {
  text_ = std::move(text);
  NoteChanged();
}

void TextField::setPlaceholder(std::string placeholder) {
  placeholder_ = std::move(placeholder);
  NoteChanged();
}

void TextField::setTextColor(std::string color) {
  textColor_ = std::move(color);
  NoteChanged();
}

TextField* TextField::firstResponder() {
  return g_first_responder;
}

bool TextField::becomeFirstResponder() {
  if (g_first_responder == this)
    return true;
  if (!takesTouches())
    return false;
  // The old field gives up editing before this one's delegate is asked. If that delegate then
  // refuses, no field is being edited.
  if (g_first_responder && !g_first_responder->resignFirstResponder())
    return false;
  if (delegate_ && !delegate_->textFieldShouldBeginEditing(this))
    return false;
  // Set before the delegate is told, so isFirstResponder() is already true inside
  // textFieldDidBeginEditing.
  g_first_responder = this;
  if (delegate_)
    delegate_->textFieldDidBeginEditing(this);
  NoteChanged();
  return true;
}

bool TextField::resignFirstResponder() {
  if (g_first_responder != this)
    return true;
  if (delegate_ && !delegate_->textFieldShouldEndEditing(this))
    return false;
  // Cleared before the delegate is told, so a delegate may start another field from
  // textFieldDidEndEditing.
  g_first_responder = nullptr;
  if (delegate_)
    delegate_->textFieldDidEndEditing(this);
  NoteChanged();
  return true;
}

bool TextField::type(const std::string& text) {
  if (!becomeFirstResponder())
    return false;
  // Typing replaces the whole text, so the range runs from 0 over the old length: "ab" becoming
  // "abc" is asked as location 0, length 2, replacement "abc". setText() itself does not ask the
  // delegate.
  if (delegate_ &&
      !delegate_->textFieldShouldChangeCharacters(this, 0, text_.size(), text))
    return false;
  setText(text);
  return true;
}

// The delegate's answer is not used; the field keeps its text and stays in editing unless the
// delegate changes that.
void TextField::pressReturn() {
  if (isFirstResponder() && delegate_)
    delegate_->textFieldShouldReturn(this);
}

void TextField::clear() {
  if (!becomeFirstResponder())
    return;
  if (!delegate_ || delegate_->textFieldShouldClear(this))
    setText("");
}

void TableView::reloadData() {
  cells_.clear();
  if (dataSource_) {
    const int rows = dataSource_->numberOfRows(this);
    for (int row = 0; row < rows; ++row)
      cells_.push_back(dataSource_->cellForRow(this, row));
  }
  // The selection is kept by row number, not by content. Row 4 stays selected while there are at
  // least 5 rows and is dropped at 4; without a data source there are no rows, so it is dropped.
  if (selectedRow_ && *selectedRow_ >= static_cast<int>(cells_.size()))
    selectedRow_.reset();
  NoteChanged();
}

void TableView::deselectRow(int row) {
  if (selectedRow_ == row) {
    selectedRow_.reset();
    NoteChanged();
  }
}

bool TableView::selectRow(int row) {
  if (row < 0 || row >= static_cast<int>(cells_.size()) || !takesTouches())
    return false;
  // Stored before the delegate is called, so the delegate can read the selection or deselect the
  // row. Touching the selected row again calls the delegate again.
  selectedRow_ = row;
  NoteChanged();
  if (delegate_)
    delegate_->tableViewDidSelectRow(this, row);
  return true;
}

void SegmentedControl::insertSegment(const std::string& title, size_t index) {
  index = std::min(index, segments_.size());
  segments_.insert(segments_.begin() + static_cast<long>(index), title);
  // Keeps the same segment selected: with A and B and B selected (1), inserting at 0 makes it 2.
  // kNoSegment is -1, below any index, so it stays.
  if (selected_ >= static_cast<int>(index))
    ++selected_;
  NoteChanged();
}

void SegmentedControl::removeAllSegments() {
  segments_.clear();
  selected_ = kNoSegment;
  NoteChanged();
}

void SegmentedControl::setSelectedSegmentIndex(int index) {
  selected_ = index >= 0 && index < static_cast<int>(segments_.size())
                  ? index
                  : kNoSegment;
  NoteChanged();
}

bool SegmentedControl::touchSegment(int index) {
  if (index < 0 || index >= static_cast<int>(segments_.size()) ||
      !takesTouches())
    return false;
  // Accepted, but the action does not run because nothing changed.
  if (index == selected_)
    return true;
  setSelectedSegmentIndex(index);
  if (action_)
    action_(this);
  return true;
}

void Slider::setValue(float value) {
  value_ = std::clamp(value, minimum_, maximum_);
  NoteChanged();
}

void Slider::setRange(float minimum, float maximum) {
  minimum_ = minimum;
  // The maximum is never below the minimum, as std::clamp in setValue() requires: a range of 5 to
  // 3 becomes 5 to 5. The old value is then clamped into the new range.
  maximum_ = std::max(minimum, maximum);
  setValue(value_);
}

void Slider::setEnabled(bool enabled) {
  enabled_ = enabled;
  NoteChanged();
}

void Slider::setVertical(bool vertical) {
  vertical_ = vertical;
  NoteChanged();
}

bool Slider::toggle() {
  if (!enabled_ || !takesTouches())
    return false;
  // Exactly halfway goes to the maximum: in 0 to 1, 0.5 goes to 1 and 0.6 to 0. The value is set
  // before the action reads it.
  setValue(value_ > (minimum_ + maximum_) / 2 ? minimum_ : maximum_);
  if (action_)
    action_(this);
  return true;
}

void ProgressView::setProgress(float progress) {
  progress_ = std::clamp(progress, 0.0f, 1.0f);
  NoteChanged();
}

void ActivityIndicatorView::startAnimating() {
  animating_ = true;
  NoteChanged();
}

void ActivityIndicatorView::stopAnimating() {
  animating_ = false;
  NoteChanged();
}

void ImageView::setImageName(std::string name) {
  imageName_ = std::move(name);
  NoteChanged();
}

void PreviewView::setLayer(avcapture::PreviewLayer* layer) {
  layer_ = layer;
  NoteChanged();
}

}  // namespace uikit
