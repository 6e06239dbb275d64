/*
 * Draws the phone's view tree with Qt widgets and turns clicks and typing back into calls on the
 * model. Sync walks the visible screen and keeps one widget per view serial: MakeWidget builds it
 * and connects its signals, Update copies the model's state into it. The view handlers hold that
 * serial and ask Find for the view, so one dropped by the last Sync is not found. A model change
 * starts a zero-length timer that runs Sync, while a repeating timer refreshes the camera pictures
 * in between.
 */
#include "platform/uikit/qt/qt_phone_window.h"

#include <QAbstractButton>
#include <QColor>
#include <QHBoxLayout>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPalette>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTextBrowser>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <string>
#include <vector>

#include "platform/uikit/alert_view.h"
#include "platform/uikit/application.h"
#include "platform/uikit/bundle.h"
#include "platform/uikit/preview_picture.h"
#include "platform/uikit/view.h"
#include "platform/uikit/view_controller.h"
#include "platform/uikit/web_view.h"

namespace uikit {
namespace {

constexpr int kStatusBarHeight = 20;
// About 15 pictures a second.
constexpr int kPreviewRefreshMs = 66;

QString Text(const std::string& text) {
  return QString::fromStdString(text);
}

// A page as rich text that loads nothing by itself: images and style
// sheets a page names stay out, local files included.
class PageBrowser : public QTextBrowser {
 public:
  using QTextBrowser::QTextBrowser;
  QVariant loadResource(int, const QUrl&) override { return {}; }
};

}  // namespace

QtPhoneWindow::QtPhoneWindow() {
  // Fixed at the height of the screen plus the bar; Sync later divides this height between the
  // two.
  window_.setFixedSize(
      static_cast<int>(ViewController::kScreenWidth),
      static_cast<int>(ViewController::kScreenHeight) + kStatusBarHeight);
  window_.setWindowTitle(Text(BundleInfoValue("CFBundleDisplayName")));
  window_.setStyleSheet("QWidget#screen { background: #f4f4f4; }");
  auto* status = new QLabel(&window_);
  status->setGeometry(0, 0, window_.width(), kStatusBarHeight);
  status->setAlignment(Qt::AlignCenter);
  status->setStyleSheet("background: black; color: white; font-size: 11px;");
  status_bar_ = status;
  screen_ = new QWidget(&window_);
  // The name that the window's style sheet selects, so the light background applies to this widget
  // and not to those inside it.
  screen_->setObjectName("screen");
  screen_->setGeometry(0, kStatusBarHeight, window_.width(),
                       static_cast<int>(ViewController::kScreenHeight));
  // Single shot with an interval of 0: several changes made before control returns to the event
  // loop end in one Sync.
  sync_timer_.setSingleShot(true);
  QObject::connect(&sync_timer_, &QTimer::timeout, [this] { Sync(); });
  // Sync is not called directly from here, because a change may come out of a widget's own signal
  // and Sync can delete that very widget.
  SetChangeListener([this] {
    if (!sync_timer_.isActive())
      sync_timer_.start(0);
  });
  QObject::connect(&preview_timer_, &QTimer::timeout,
                   [this] { RefreshPreviews(); });
  preview_timer_.start(kPreviewRefreshMs);
  // Draws the state that exists already; the listener hears only of later changes.
  Sync();
}

QtPhoneWindow::~QtPhoneWindow() {
  // The listener captures this and starts a member timer, so it must not outlive the window.
  SetChangeListener(nullptr);
}

void QtPhoneWindow::Sync() {
  // The views reached in this pass. What is in widgets_ but not in here has left the screen or
  // been hidden.
  std::map<uint64_t, Shown> seen;
  Application& application = Application::shared();
  if (ViewController* screen = application.visibleViewController())
    SyncView(screen->view(), 0, 0, &seen);
  // Runs after the walk, which still looks up reusable widgets in the old map. Views without a
  // widget are recorded with null, which delete accepts.
  for (auto& [serial, shown] : widgets_) {
    if (!seen.count(serial))
      delete shown.widget;
  }
  widgets_ = std::move(seen);
  static_cast<QLabel*>(status_bar_)
      ->setText(
          Text(BundleInfoValue("CFBundleDisplayName")) +
          (application.idleTimerDisabled() ? "  \u2022 screen stays on" : "") +
          (application.networkActivityIndicatorVisible() ? "  \u21c5" : ""));
  // A screen that hides the status bar has its height too.
  const int bar_height = application.statusBarHidden() ? 0 : kStatusBarHeight;
  status_bar_->setVisible(bar_height != 0);
  // With the bar shown the screen starts at 20; with it hidden the screen starts at 0 and is 20
  // pixels taller.
  screen_->setGeometry(0, bar_height, window_.width(),
                       window_.height() - bar_height);
  SyncAlert();
  // Gives a new preview widget its picture now instead of at the timer's next tick.
  RefreshPreviews();
}

// Places a view and then its children; x and y are the parent's corner on the screen. Each view's
// widget is a direct child of screen_, so nested frames have to be added up: a child at 10 in a
// parent at 30 goes to 40. A hidden view returns before it is recorded, which leaves out its whole
// subtree, and Sync then deletes those widgets.
void QtPhoneWindow::SyncView(View* view,
                             float x,
                             float y,
                             std::map<uint64_t, Shown>* seen) {
  if (view->hidden())
    return;
  const float left = x + view->frame().x;
  const float top = y + view->frame().y;
  QWidget* widget = nullptr;
  auto found = widgets_.find(view->serial());
  // MakeWidget's answer, null included, is kept for as long as the view stays on the screen. It is
  // asked again only after a Sync has passed without the view.
  if (found != widgets_.end()) {
    widget = found->second.widget;
  } else {
    widget = MakeWidget(view);
  }
  if (widget) {
    widget->setGeometry(static_cast<int>(left), static_cast<int>(top),
                        static_cast<int>(view->frame().width),
                        static_cast<int>(view->frame().height));
    Update(view, widget);
    widget->show();
    // Later views lie over earlier ones, children over their parents.
    widget->raise();
  }
  (*seen)[view->serial()] = Shown{view, widget};
  // Runs for a view without a widget too, since a plain container shows only through its children.
  for (const auto& child : view->subviews())
    SyncView(child, left, top, seen);
}

// Answers from the map of the last finished Sync. The result is null for a view that was not on
// the screen then, so callers must test it.
View* QtPhoneWindow::Find(uint64_t serial) const {
  const auto found = widgets_.find(serial);
  return found == widgets_.end() ? nullptr : found->second.view;
}

// Builds what stays fixed for the widget's life: its class, its basic style and its signal
// connections. A container's color and the choice between the two button classes are read only
// here, while state that Sync must follow belongs in Update, which runs right after. Null means
// that there is nothing to draw. Handlers look the view up when their signal comes, because it may
// have left the screen by then.
QWidget* QtPhoneWindow::MakeWidget(View* view) {
  const uint64_t serial = view->serial();
  switch (view->kind()) {
    case View::Kind::kView: {
      if (view->backgroundColor().empty())
        return nullptr;
      auto* area = new QWidget(screen_);
      area->setAttribute(Qt::WA_StyledBackground);
      area->setStyleSheet("background: " + Text(view->backgroundColor()) + ";");
      return area;
    }
    case View::Kind::kImageView: {
      auto* image = new QLabel(screen_);
      image->setScaledContents(true);
      // Mouse events pass through, so a picture laid over a button does not block it.
      image->setAttribute(Qt::WA_TransparentForMouseEvents);
      return image;
    }
    case View::Kind::kToolbar: {
      auto* bar = new QWidget(screen_);
      bar->setAttribute(Qt::WA_StyledBackground);
      bar->setStyleSheet("background: #c8ccd2;");
      return bar;
    }
    case View::Kind::kLabel: {
      auto* label = new QLabel(screen_);
      label->setWordWrap(true);
      label->setAttribute(Qt::WA_StyledBackground);
      return label;
    }
    case View::Kind::kButton: {
      auto* model = static_cast<Button*>(view);
      QAbstractButton* button = nullptr;
      // A button with both an image and a title shows the image above the
      // title, on whatever lies under it.
      if (!BundleResourcePath(model->currentImage()).empty() &&
          !model->currentTitle().empty()) {
        auto* tool = new QToolButton(screen_);
        tool->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        tool->setAutoRaise(true);
        button = tool;
      } else {
        button = new QPushButton(screen_);
        // Lets Update show the model's selected state. Qt also flips the mark by itself on a
        // click, and a later Update sets it back to what the model says.
        button->setCheckable(true);
      }
      QObject::connect(button, &QAbstractButton::clicked, [this, serial] {
        if (View* model = Find(serial))
          static_cast<Button*>(model)->tap();
      });
      return button;
    }
    case View::Kind::kTextField: {
      auto* edit = new QLineEdit(screen_);
      // Unlike textChanged, textEdited comes only from the user's editing, so the setText in
      // Update does not run back into type.
      QObject::connect(
          edit, &QLineEdit::textEdited, [this, serial](const QString& text) {
            if (View* model = Find(serial))
              static_cast<TextField*>(model)->type(text.toStdString());
            NoteChanged();
          });
      QObject::connect(edit, &QLineEdit::returnPressed, [this, serial] {
        if (View* model = Find(serial))
          static_cast<TextField*>(model)->pressReturn();
      });
      return edit;
    }
    case View::Kind::kTableView: {
      auto* list = new QListWidget(screen_);
      QObject::connect(
          list, &QListWidget::itemClicked,
          [this, serial, list](QListWidgetItem* item) {
            // Update adds the items in the order of the cells, so the item's row is also the
            // cell's index.
            if (View* model = Find(serial))
              static_cast<TableView*>(model)->selectRow(list->row(item));
          });
      return list;
    }
    case View::Kind::kSegmentedControl: {
      auto* box = new QWidget(screen_);
      // Stays empty here; Update fills it with a button for each segment.
      auto* layout = new QHBoxLayout(box);
      layout->setContentsMargins(0, 0, 0, 0);
      layout->setSpacing(0);
      return box;
    }
    case View::Kind::kSlider: {
      auto* slider = new QSlider(Qt::Horizontal, screen_);
      slider->setRange(0, 100);
      // A release counts as one toggle wherever the handle was let go. The position itself is not
      // passed on; Update places the handle by the model's value.
      QObject::connect(slider, &QSlider::sliderReleased, [this, serial] {
        if (View* model = Find(serial))
          static_cast<Slider*>(model)->toggle();
        NoteChanged();
      });
      return slider;
    }
    case View::Kind::kProgressView: {
      auto* bar = new QProgressBar(screen_);
      bar->setRange(0, 100);
      bar->setTextVisible(false);
      return bar;
    }
    case View::Kind::kActivityIndicator: {
      auto* label = new QLabel(screen_);
      label->setAlignment(Qt::AlignCenter);
      return label;
    }
    case View::Kind::kWebView: {
      auto* page = new PageBrowser(screen_);
      // Keeps the browser from following a link itself, so that the model decides what a click
      // does.
      page->setOpenLinks(false);
      QObject::connect(page, &QTextBrowser::anchorClicked,
                       [this, serial](const QUrl& link) {
                         // Links are resolved against the page's own address: b.html on a page at
                         // /docs/a.html becomes /docs/b.html. Casting a null from Find gives null,
                         // so the test covers a vanished view.
                         if (auto* model = static_cast<WebView*>(Find(serial)))
                           model->clickLink(QUrl(Text(model->pageURL()))
                                                .resolved(link)
                                                .toString()
                                                .toStdString());
                       });
      return page;
    }
    case View::Kind::kPreview: {
      auto* picture = new QLabel(screen_);
      picture->setAlignment(Qt::AlignCenter);
      // What the user sees until RefreshPreviews has a picture to put here.
      picture->setStyleSheet("background: black;");
      return picture;
    }
  }
  return nullptr;
}

// Runs in every Sync for each visible view that has a widget, whether or not the view changed.
// Images, field texts and pages are therefore compared first and set only when they differ. The
// casts rely on MakeWidget having picked the widget's class by the same kind, so a new kind needs
// matching cases in both.
void QtPhoneWindow::Update(View* view, QWidget* widget) {
  const uint64_t serial = view->serial();
  switch (view->kind()) {
    case View::Kind::kView:
    case View::Kind::kToolbar:
    case View::Kind::kPreview:
      break;
    case View::Kind::kImageView: {
      // Stretched over the view; a missing image shows nothing.
      const QString path =
          Text(BundleResourcePath(static_cast<ImageView*>(view)->imageName()));
      // The path last loaded is kept on the widget, so the file is not decoded again in each pass.
      // On a new widget the property reads as empty, which equals the path of a missing image, and
      // nothing is loaded.
      if (widget->property("imagePath").toString() != path) {
        widget->setProperty("imagePath", path);
        static_cast<QLabel*>(widget)->setPixmap(path.isEmpty() ? QPixmap()
                                                               : QPixmap(path));
      }
      break;
    }
    case View::Kind::kLabel: {
      auto* model = static_cast<Label*>(view);
      auto* label = static_cast<QLabel*>(widget);
      label->setText(Text(model->text()));
      label->setAlignment(model->centered() ? Qt::AlignCenter
                                            : Qt::AlignLeft | Qt::AlignVCenter);
      label->setStyleSheet(
          "color: " + Text(model->textColor()) + "; background: " +
          Text(model->backgroundColor().empty() ? "transparent"
                                                : model->backgroundColor()) +
          ";");
      break;
    }
    case View::Kind::kButton: {
      auto* model = static_cast<Button*>(view);
      auto* button = static_cast<QAbstractButton*>(widget);
      const std::string title = model->currentTitle();
      const std::string image = BundleResourcePath(model->currentImage());
      // Without a title the image's name serves as the text, whether or not its file is found.
      button->setText(Text(title.empty() ? model->currentImage() : title));
      if (!image.empty())
        button->setIcon(QIcon(Text(image)));
      button->setEnabled(model->enabled());
      button->setChecked(model->selected());
      if (!model->titleColor().empty()) {
        // Works on a copy of the button's own palette, so that only the text color changes.
        QPalette palette = button->palette();
        palette.setColor(QPalette::ButtonText,
                         QColor(Text(model->titleColor())));
        button->setPalette(palette);
      }
      break;
    }
    case View::Kind::kTextField: {
      auto* model = static_cast<TextField*>(view);
      auto* edit = static_cast<QLineEdit*>(widget);
      // Setting an equal text again would move the cursor to the end while the user is typing in
      // the middle.
      if (edit->text().toStdString() != model->text())
        edit->setText(Text(model->text()));
      edit->setPlaceholderText(Text(model->placeholder()));
      // Fields are dark, so that the light texts of the screens show.
      edit->setStyleSheet(
          "background: #2d3a4a; color: " + Text(model->textColor()) + ";");
      break;
    }
    case View::Kind::kTableView: {
      auto* list = static_cast<QListWidget*>(widget);
      const auto& cells = static_cast<TableView*>(view)->cells();
      // The list is refilled in each pass. Neither this nor setCurrentRow below raises
      // itemClicked, so refilling does not select rows in the model.
      list->clear();
      for (const TableViewCell& cell : cells) {
        // Text "A" with detail "B" in a checked cell gives "A" on the first line and "B" with the
        // check mark on the second.
        std::string text = cell.text;
        if (!cell.detailText.empty())
          text += "\n" + cell.detailText;
        if (cell.busy)
          text += "  \u2026";
        if (cell.checked)
          text += "  \u2713";
        list->addItem(Text(text));
      }
      // The test is whether there is a row, not whether its number is nonzero, so row 0 is marked
      // too.
      if (auto row = static_cast<TableView*>(view)->selectedRow())
        list->setCurrentRow(*row);
      break;
    }
    case View::Kind::kSegmentedControl: {
      auto* model = static_cast<SegmentedControl*>(view);
      QLayout* layout = widget->layout();
      // takeAt gives up the item but leaves its widget alive, so both are deleted; null from an
      // empty layout ends the loop. A click on a segment can lead here, and the delayed Sync
      // ensures that its handler has returned before the button goes.
      while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
      }
      const auto& segments = model->segments();
      for (size_t i = 0; i < segments.size(); ++i) {
        auto* segment = new QPushButton(Text(segments[i]), widget);
        segment->setCheckable(true);
        const bool selected =
            model->selectedSegmentIndex() == static_cast<int>(i);
        segment->setChecked(selected);
        // The chosen segment stands out as on a phone's switch.
        if (selected) {
          QPalette palette = segment->palette();
          palette.setColor(QPalette::Button, QColor(0x2f, 0x6b, 0xc8));
          palette.setColor(QPalette::ButtonText, Qt::white);
          segment->setPalette(palette);
        }
        // Captured by value, so each button keeps its own number after the loop has moved on.
        const int index = static_cast<int>(i);
        QObject::connect(segment, &QPushButton::clicked, [this, serial, index] {
          if (View* found = Find(serial))
            static_cast<SegmentedControl*>(found)->touchSegment(index);
          NoteChanged();
        });
        layout->addWidget(segment);
      }
      break;
    }
    case View::Kind::kSlider: {
      auto* model = static_cast<Slider*>(view);
      auto* slider = static_cast<QSlider*>(widget);
      // Maps the model's range to the slider's 0 to 100: value 3 between 1 and 5 gives 2 / 4 * 100
      // = 50. An empty or reversed range gives 0 and avoids the division.
      const float span = model->maximumValue() - model->minimumValue();
      slider->setValue(
          span > 0 ? static_cast<int>((model->value() - model->minimumValue()) /
                                      span * 100)
                   : 0);
      slider->setEnabled(model->enabled());
      slider->setOrientation(model->vertical() ? Qt::Vertical : Qt::Horizontal);
      break;
    }
    case View::Kind::kProgressView:
      // Adding a half before the cut rounds to the nearest percent: 0.666 becomes 67.1 and shows
      // as 67.
      static_cast<QProgressBar*>(widget)->setValue(static_cast<int>(
          static_cast<ProgressView*>(view)->progress() * 100 + 0.5f));
      break;
    case View::Kind::kWebView: {
      auto* model = static_cast<WebView*>(view);
      auto* page = static_cast<QTextBrowser*>(widget);
      // Set only when the page changed, so that scrolling stays.
      const QString text = Text(model->pageText());
      // An unset property reads as empty, so a new widget with an empty page also stops here.
      if (page->property("page").toString() == text)
        break;
      page->setProperty("page", text);
      if (model->pageIsHTML())
        page->setHtml(text);
      else
        page->setPlainText(text);
      break;
    }
    case View::Kind::kActivityIndicator:
      static_cast<QLabel*>(widget)->setText(
          static_cast<ActivityIndicatorView*>(view)->isAnimating() ? "\u2026"
                                                                   : "");
      break;
  }
}

// Shows the top alert as an overlay over the whole window, status bar included, so that clicks do
// not reach the screen below. The alert is compared by address with the one shown last: the same
// one keeps its overlay, another one gets a new overlay, and none just removes the old. When the
// top alert goes away, the one under it is built afresh.
void QtPhoneWindow::SyncAlert() {
  AlertView* alert = Application::shared().topAlert();
  if (alert == shown_alert_)
    return;
  // Takes the box, labels and buttons with it, as they are its Qt children. On the first call
  // there is nothing to delete and the pointer is null.
  delete alert_;
  alert_ = nullptr;
  shown_alert_ = alert;
  if (!alert)
    return;
  alert_ = new QWidget(&window_);
  alert_->setGeometry(0, 0, window_.width(), window_.height());
  alert_->setAttribute(Qt::WA_StyledBackground);
  alert_->setStyleSheet("background: rgba(0, 0, 0, 120);");
  auto* outer = new QVBoxLayout(alert_);
  auto* box = new QWidget(alert_);
  // Ties the background and rounded corners to the box alone; the labels and buttons in it have
  // rules of their own.
  box->setObjectName("alertBox");
  box->setAttribute(Qt::WA_StyledBackground);
  box->setStyleSheet(
      "QWidget#alertBox { background: #1f3657; border-radius: 8px; }"
      "QLabel { color: white; background: transparent; }"
      "QPushButton { background: #3a5a86; color: white; padding: 6px 18px;"
      " border: 1px solid #8aa4c8; border-radius: 4px; }");
  // Equal stretches above and below keep the box in the middle, whatever height its texts need.
  outer->addStretch();
  outer->addWidget(box);
  outer->addStretch();
  outer->setContentsMargins(24, 0, 24, 0);
  auto* rows = new QVBoxLayout(box);
  if (!alert->title().empty()) {
    auto* title = new QLabel(Text(alert->title()), box);
    title->setAlignment(Qt::AlignCenter);
    title->setWordWrap(true);
    title->setStyleSheet("font-weight: bold; font-size: 15px;");
    rows->addWidget(title);
  }
  auto* message = new QLabel(Text(alert->message()), box);
  message->setAlignment(Qt::AlignCenter);
  message->setWordWrap(true);
  rows->addWidget(message);
  // Has no parent yet; addLayout below hands it over to rows.
  auto* buttons = new QHBoxLayout;
  const auto& titles = alert->buttonTitles();
  for (size_t i = 0; i < titles.size(); ++i) {
    auto* button = new QPushButton(Text(titles[i]), box);
    const int index = static_cast<int>(i);
    QObject::connect(button, &QPushButton::clicked, [alert, index] {
      // An overlay stays up until the next Sync, so at the click another alert may be on top or
      // this one gone. The pointer is only compared until it proves to be the top alert, and a
      // second click after the dismissal does nothing.
      if (Application::shared().topAlert() == alert)
        alert->dismissWithClickedButtonIndex(index, true);
    });
    buttons->addWidget(button);
  }
  rows->addLayout(buttons);
  // A child added to a window that is already visible stays hidden until it is shown, and raising
  // it puts it above screen_.
  alert_->show();
  alert_->raise();
}

// Runs on the timer and at the end of each Sync, over the views that the last Sync recorded. A
// preview without a layer or a usable frame is skipped, so it keeps the picture it had.
void QtPhoneWindow::RefreshPreviews() {
  for (const auto& [serial, shown] : widgets_) {
    if (!shown.widget || shown.view->kind() != View::Kind::kPreview)
      continue;
    auto* preview = static_cast<PreviewView*>(shown.view);
    RgbPicture picture;
    if (!preview->layer() || !PreviewPicture(*preview->layer(), &picture))
      continue;
    // The image borrows picture's bytes, which live until the end of this turn of the loop. The
    // row length is given because Qt otherwise expects rows padded to 4 bytes: a width of 5 has 15
    // bytes here, not 16.
    const QImage image(picture.rgb.data(), picture.width, picture.height,
                       picture.width * 3, QImage::Format_RGB888);
    // Fills the view and cuts what is over, as the camera screen asks.
    const QSize size = shown.widget->size();
    // The picture is scaled until both sides cover the view, then its middle is cut out. A 400 x
    // 200 picture for a 100 x 100 view becomes 200 x 100, and the cut starts at 50, 0.
    const QImage filled = image.scaled(size, Qt::KeepAspectRatioByExpanding,
                                       Qt::SmoothTransformation);
    const QImage cut = filled.copy((filled.width() - size.width()) / 2,
                                   (filled.height() - size.height()) / 2,
                                   size.width(), size.height());
    static_cast<QLabel*>(shown.widget)->setPixmap(QPixmap::fromImage(cut));
  }
}

}  // namespace uikit
