/*
 * Implements the toolkit's windows, alerts and status item with Qt widgets. QtToolkit creates the
 * QApplication and the driver for the cf run loop, then hands out objects that the host sees only
 * through their interfaces. What the user does travels from a Qt signal through a lambda to a
 * std::function the host has set, and an unset one is skipped. The host changes what is shown by
 * calling the setters. Sheets find their parent through WidgetOf, and the modal calls hold a
 * ScopedModal while their nested event loop runs.
 */
#include "platform/appkit/qt/qt_toolkit.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <map>

#include "base/logging.h"
#include "platform/appkit/alerts.h"
#include "platform/appkit/application.h"
#include "platform/appkit/auth_request_window.h"
#include "platform/appkit/folder_panel.h"
#include "platform/appkit/main_window.h"
#include "platform/appkit/preview_surface.h"
#include "platform/appkit/progress_window.h"
#include "platform/appkit/qt/qt_drawing.h"
#include "platform/appkit/settings_window.h"
#include "platform/appkit/status_item.h"
#include "platform/appkit/workspace.h"
#include "platform/cf/run_loop.h"
#include "platform/localized/localized.h"
#include "platform/qt_loop/cf_qt_driver.h"

namespace appkit {

namespace {

QString Q(const std::string& text) {
  return QString::fromStdString(text);
}

QString L(const char* key) {
  return Q(localized::Text(key));
}

// Implemented by every window of this backend, so that sheets find the Qt
// window they belong to.
class QtWindowHolder {
 public:
  // The widget stays owned by the implementing object; callers must not delete it.
  virtual QWidget* widget() = 0;

 protected:
  // Protected and not virtual, so nobody can delete a window through this base; it is deleted
  // through its interface.
  ~QtWindowHolder() = default;
};

// Supplies the window methods that the window classes here have in common, for whichever interface
// is given. A derived class has to supply only widget() and what its own interface adds.
template <typename Interface>
class QtWindowBase : public Interface, public QtWindowHolder {
 public:
  // show() alone leaves a window that is already visible where it is in the stacking order, hence
  // raise(), and activateWindow() to ask for the keyboard focus.
  void MakeKeyAndOrderFront() override {
    widget()->show();
    widget()->raise();
    widget()->activateWindow();
  }
  void OrderOut() override { widget()->hide(); }
  bool IsVisible() const override {
    // widget() is not const, but the cast changes nothing, since isVisible() only reads.
    return const_cast<QtWindowBase*>(this)->widget()->isVisible();
  }
  void Center() override {
    QWidget* window = widget();
    // The size must be settled before the position is worked out from it.
    window->adjustSize();
    if (QScreen* screen = window->screen()) {
      // move() places the frame's corner, so the frame is what gets centred, within the area that
      // panels leave free. A frame of 640 by 560 in a free area of 1920 by 1040 at the origin
      // lands at (640, 240). Without a screen the window stays where it is.
      QRect frame = window->frameGeometry();
      frame.moveCenter(screen->availableGeometry().center());
      window->move(frame.topLeft());
    }
  }
};

// Replaces the whole content: clear() also deletes the old actions the menu owns, and their
// connections with them. An item with a title but no action is shown and does nothing when chosen.
void FillMenu(QMenu* qmenu, const Menu& menu) {
  qmenu->clear();
  for (const MenuItem& item : menu) {
    if (item.title.empty()) {
      qmenu->addSeparator();
      continue;
    }
    // Copied into the lambda because `menu` belongs to the caller and may be gone when the entry
    // is chosen.
    std::function<void()> action = item.action;
    QObject::connect(qmenu->addAction(Q(item.title)), &QAction::triggered,
                     [action] {
                       if (action)
                         action();
                     });
  }
}

// Adapts a QToolButton, which its parent widget owns, to the host's interface. Qt flips a
// checkable button before it emits clicked, so the action finds the new state in state().
// SetState() emits no clicked signal and therefore never runs the action.
class QtToolButton : public ToolButton {
 public:
  QtToolButton(QToolButton* button, bool toggle) : button_(button) {
    button_->setCheckable(toggle);
    QObject::connect(button_, &QToolButton::clicked, [this] {
      if (action_) {
        // The copy keeps the running function alive if the action calls SetAction() on its own
        // button.
        Action action = action_;
        action(this);
      }
    });
  }
  void SetEnabled(bool enabled) override { button_->setEnabled(enabled); }
  bool IsEnabled() const override { return button_->isEnabled(); }
  void SetState(bool on) override { button_->setChecked(on); }
  bool state() const override { return button_->isChecked(); }
  void SetToolTip(const std::string& text) override {
    button_->setToolTip(Q(text));
  }
  void SetAction(Action action) override { action_ = std::move(action); }

 private:
  QToolButton* const button_;
  Action action_;
};

// The preview widget and the host's surface in one object. SetNeedsDisplay() only schedules a
// repaint, and Qt merges requests made before the next pass into a single paintEvent(), which
// calls the host's function.
class PreviewWidget : public QWidget, public PreviewSurface {
 public:
  PreviewWidget() {
    setMinimumSize(640, 480);
    // Tells Qt not to clear the background first, so a paint has to cover the whole widget.
    // Whatever the paint function leaves out may show old pixels.
    setAttribute(Qt::WA_OpaquePaintEvent);
  }
  void SetPaintFunction(PaintFunction paint) override {
    paint_ = std::move(paint);
    update();
  }
  void SetNeedsDisplay() override { update(); }
  cg::Size Bounds() const override {
    return {static_cast<float>(width()), static_cast<float>(height())};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    if (!paint_) {
      // Until the host sets a function, the area still has to be filled because of the opaque
      // attribute.
      painter.fillRect(rect(), Qt::black);
      return;
    }
    // Takes the same height that Bounds() reports, so the y-up coordinates the function computes
    // from its size land correctly. The adaptor is gone after this call, so the function must not
    // keep the pointer.
    QtPainter adaptor(&painter, static_cast<float>(height()));
    paint_(&adaptor, Bounds());
  }

 private:
  PaintFunction paint_;
};

// Owns the QMainWindow as a member, while the preview, tool bar and menu are children that Qt
// deletes with it. Closing the window hides it and leaves all of them intact, so it can be shown
// again.
class QtMainWindow : public QtWindowBase<MainWindowView> {
 public:
  QtMainWindow() {
    window_.setWindowTitle(Q(localized::Text("Kestova Lumora")));
    auto* preview = new PreviewWidget;
    // The central widget belongs to the window from here on; preview_ is a plain pointer to its
    // surface side.
    preview_ = preview;
    window_.setCentralWidget(preview);
    QToolBar* bar = window_.addToolBar(L("Tools"));
    bar->setMovable(false);
    bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    const struct {
      ToolButtonId id;
      const char* title;
    } kButtons[] = {
        {ToolButtonId::kSettings, "Settings"},
        {ToolButtonId::kEffects, "Effects"},
        {ToolButtonId::kVideo, "Record"},
        {ToolButtonId::kSnapshot, "Snapshot"},
        {ToolButtonId::kVideoDir, "Movies"},
        {ToolButtonId::kSnapshotDir, "Pictures"},
    };
    for (const auto& entry : kButtons) {
      auto* button = new QToolButton;
      button->setText(L(entry.title));
      bar->addWidget(button);
      // The record button alone is checkable; the others keep no state.
      buttons_[entry.id] = std::make_unique<QtToolButton>(
          button, entry.id == ToolButtonId::kVideo);
    }
    menu_ = window_.menuBar()->addMenu(Q(localized::Text("Lumora")));
  }

  // at() throws for an id without a button, so a new ToolButtonId also needs a row in kButtons.
  ToolButton* button(ToolButtonId id) override { return buttons_.at(id).get(); }
  PreviewSurface* preview() override { return preview_; }
  void SetMenu(const Menu& menu) override { FillMenu(menu_, menu); }
  QWidget* widget() override { return &window_; }

 private:
  QMainWindow window_;
  PreviewSurface* preview_;
  // Declared after window_ so that the wrappers are destroyed before the buttons they point to.
  std::map<ToolButtonId, std::unique_ptr<QtToolButton>> buttons_;
  QMenu* menu_;
};

class QtStatusItem : public StatusItem {
 public:
  QtStatusItem() {
    // The tray icon does not take ownership of the menu.
    tray_.setContextMenu(&menu_);
    if (QSystemTrayIcon::isSystemTrayAvailable())
      tray_.show();
  }
  void SetImage(const std::string& name) override {
    tray_.setIcon(QIcon(QPixmap::fromImage(NamedImage(name))));
  }
  void SetToolTip(const std::string& text) override {
    tray_.setToolTip(Q(text));
  }
  void SetMenu(const Menu& menu) override { FillMenu(&menu_, menu); }

 private:
  // Declared before tray_, so it is destroyed after the icon that refers to it.
  QMenu menu_;
  QSystemTrayIcon tray_;
};

class QtAuthRequestWindow : public QtWindowBase<AuthRequestWindow> {
 public:
  QtAuthRequestWindow() {
    // A title bar without a close button.
    window_.setWindowFlags(Qt::Window | Qt::CustomizeWindowHint |
                           Qt::WindowTitleHint);
    window_.setWindowTitle(L("Connection request"));
    auto* layout = new QVBoxLayout(&window_);
    layout->setContentsMargins(20, 20, 20, 16);
    layout->setSpacing(16);
    label_ = new QLabel;
    // Keeps Qt from reading the text as markup: a name such as <b>x</b> appears with its tags.
    label_->setTextFormat(Qt::PlainText);
    label_->setWordWrap(true);
    label_->setMinimumWidth(360);
    layout->addWidget(label_);
    auto* row = new QHBoxLayout;
    row->addStretch();
    // Takes a pointer to a member of Buttons instead of a function, because buttons_ is still
    // unset here. The member is looked up at each click, so a later SetButtons() takes effect
    // without connecting again.
    auto add = [&](const char* title, std::function<void()> Buttons::*slot) {
      auto* button = new QPushButton(L(title));
      row->addWidget(button);
      QObject::connect(button, &QPushButton::clicked, [this, slot] {
        // Called through a copy, so the callback may replace buttons_ while it runs.
        std::function<void()> fn = buttons_.*slot;
        if (fn)
          fn();
      });
      return button;
    };
    add("Deny", &Buttons::deny);
    add("Allow Always", &Buttons::allow_always);
    add("Allow", &Buttons::allow)->setDefault(true);
    layout->addLayout(row);
  }

  void SetLabel(const std::string& text) override { label_->setText(Q(text)); }
  void SetButtons(Buttons buttons) override { buttons_ = std::move(buttons); }
  QWidget* widget() override { return &window_; }

 private:
  QWidget window_;
  QLabel* label_;
  Buttons buttons_;
};

class QtFolderPanel : public FolderPanel {
 public:
  // Returns at once; `done` runs later, when the dialog finishes. A panel holds one dialog, and a
  // new call destroys the earlier one. A parent that WidgetOf cannot resolve gives a dialog
  // without a parent.
  void BeginSheet(Window* parent,
                  const std::string& start_folder,
                  Done done) override {
    dialog_ = std::make_unique<QFileDialog>(
        QtToolkit::WidgetOf(parent), L("Choose a folder"), Q(start_folder));
    dialog_->setFileMode(QFileDialog::Directory);
    dialog_->setOptions(QFileDialog::ShowDirsOnly |
                        QFileDialog::DontUseNativeDialog);
    dialog_->setWindowModality(Qt::WindowModal);
    QFileDialog* dialog = dialog_.get();
    QObject::connect(dialog, &QFileDialog::finished,
                     [dialog, done](int result) {
                       // After a cancel the list can still name a folder, so `done` must go by its
                       // first argument. value(0) gives an empty string for an empty list, where
                       // an index would be out of range.
                       QStringList chosen = dialog->selectedFiles();
                       done(result == QDialog::Accepted && !chosen.isEmpty(),
                            chosen.value(0).toStdString());
                     });
    dialog_->open();
  }

 private:
  std::unique_ptr<QFileDialog> dialog_;
};

// Runs a nested QEventLoop for as long as the work lasts. RunModal() and StopModal() share
// stopped_, which remembers a stop that comes before the loop has started.
class QtProgressWindow : public QtWindowBase<ProgressWindow> {
 public:
  QtProgressWindow() {
    window_.setWindowFlags(Qt::Window | Qt::CustomizeWindowHint |
                           Qt::WindowTitleHint);
    auto* layout = new QVBoxLayout(&window_);
    layout->setContentsMargins(20, 20, 20, 20);
    text_ = new QLabel;
    text_->setTextFormat(Qt::PlainText);
    text_->setMinimumWidth(360);
    bar_ = new QProgressBar;
    bar_->setRange(0, 100);
    layout->addWidget(text_);
    layout->addWidget(bar_);
  }

  void SetProgress(double percent) override {
    // The fraction is cut off, so 99.9 shows as 99. QProgressBar ignores a value outside its
    // range, so 101 leaves the bar as it was.
    bar_->setValue(static_cast<int>(percent));
  }
  void SetText(const std::string& text) override { text_->setText(Q(text)); }
  void RunModal() override {
    // Reset at each run so that the window can be used again; a stop requested before this call is
    // therefore forgotten.
    stopped_ = false;
    // Has to be set before show(), since Qt does not apply a new modality to a window that is
    // already visible.
    window_.setWindowModality(Qt::ApplicationModal);
    window_.show();
    qt_loop::ScopedModal modal;
    // quit() has no effect on a loop that is not running yet. If StopModal() was called since the
    // reset above, exec() would wait for a stop that has already happened. The window is still
    // visible on return, and the caller hides it with OrderOut().
    if (!stopped_)
      loop_.exec();
  }
  void StopModal() override {
    // Set as well as quitting the loop, for the case where exec() has not been reached.
    stopped_ = true;
    loop_.quit();
  }
  QWidget* widget() override { return &window_; }

 private:
  QWidget window_;
  QLabel* text_;
  QProgressBar* bar_;
  QEventLoop loop_;
  bool stopped_ = false;
};

// Shows three pages in a stack under a row of tab buttons. It keeps no settings itself: it reports
// changes through actions_, and the host fills in the values with the setters.
class QtSettingsWindow : public QtWindowBase<SettingsWindowView> {
 public:
  QtSettingsWindow() {
    window_.setWindowTitle(L("Settings"));
    auto* layout = new QVBoxLayout(&window_);
    auto* tabs = new QHBoxLayout;
    const struct {
      Page page;
      const char* title;
    } kPages[] = {{Page::kGeneral, "General"},
                  {Page::kAuthList, "Auth List"},
                  {Page::kNetwork, "Network"}};
    for (const auto& entry : kPages) {
      auto* button = new QToolButton;
      button->setText(L(entry.title));
      button->setCheckable(true);
      // Lets only one of the sibling buttons be checked at a time.
      button->setAutoExclusive(true);
      button->setToolButtonStyle(Qt::ToolButtonTextOnly);
      page_buttons_[entry.page] = button;
      tabs->addWidget(button);
      // Captured by value, as kPages is gone when a click comes.
      const Page page = entry.page;
      // A click only reports the page; the stack turns when the host calls ShowPage(). That call
      // checks the button without emitting clicked, so the two do not call each other in a loop.
      QObject::connect(button, &QToolButton::clicked, [this, page] {
        if (actions_.show_page)
          actions_.show_page(page);
      });
    }
    tabs->addStretch();
    layout->addLayout(tabs);
    layout->addWidget(&stack_);
    // ShowPage() uses the page's number as the stack index, so the pages must be added in the
    // order of the Page values.
    stack_.addWidget(MakeGeneral());
    stack_.addWidget(MakeAuthList());
    stack_.addWidget(MakeNetwork());
    window_.setMinimumWidth(480);
  }

  void SetActions(Actions actions) override { actions_ = std::move(actions); }
  void ShowPage(Page page) override {
    stack_.setCurrentIndex(static_cast<int>(page));
    page_buttons_[page]->setChecked(true);
  }
  void SetFolder(Folder folder, const std::string& name) override {
    folders_[folder]->setText(Q(name));
  }
  void SetCheckbox(Checkbox checkbox, bool on) override {
    // setChecked() emits toggled just as a user's click does. Without the blocker, filling in a
    // stored value would be reported to the host as a change.
    QSignalBlocker quiet(checkboxes_[checkbox]);
    checkboxes_[checkbox]->setChecked(on);
  }
  // Each device is an identifier and a display name. {"id1", "Phone"} shows Phone, and {"id1", ""}
  // shows id1. The identifier travels in the item's user data, so removal does not depend on the
  // text shown.
  void SetDevices(const std::vector<Device>& devices) override {
    devices_->clear();
    for (const Device& device : devices) {
      auto* item = new QListWidgetItem(
          Q(device.second.empty() ? device.first : device.second), devices_);
      item->setData(Qt::UserRole, Q(device.first));
      item->setToolTip(Q(device.first));
    }
  }
  void SetBonjourName(const std::string& name) override {
    name_->setText(Q(name));
  }
  // Gives the text as it stands in the field, whether or not Apply was pressed.
  std::string BonjourName() const override {
    return name_->text().toStdString();
  }
  void SetServicePort(const std::string& port) override {
    port_->setText(Q(port));
  }
  std::string ServicePort() const override {
    return port_->text().toStdString();
  }
  void SetIPList(const std::vector<std::string>& addresses) override {
    addresses_->clear();
    for (const std::string& address : addresses)
      addresses_->addItem(Q(address));
  }
  void SetListeningNote(const std::string& note) override {
    note_->setText(Q(note));
    // An empty note hides the label instead of leaving a blank row.
    note_->setVisible(!note.empty());
  }
  QWidget* widget() override { return &window_; }

 private:
  // Reports closing by the title bar's button.
  class CloseReportingWidget : public QWidget {
   public:
    explicit CloseReportingWidget(QtSettingsWindow* owner) : owner_(owner) {}

   protected:
    void closeEvent(QCloseEvent* event) override {
      // Qt hides the window after this handler returns, so IsVisible() is still true inside
      // will_close. OrderOut() sends no close event and does not come through here.
      QWidget::closeEvent(event);
      if (owner_->actions_.will_close)
        owner_->actions_.will_close();
    }

   private:
    QtSettingsWindow* owner_;
  };

  // Adds a box and records it in checkboxes_, where SetCheckbox() looks it up. Each change of
  // state is reported at once, without waiting for Apply.
  QCheckBox* AddCheckbox(QFormLayout* form,
                         Checkbox checkbox,
                         const char* title) {
    auto* box = new QCheckBox(L(title));
    checkboxes_[checkbox] = box;
    form->addRow(box);
    QObject::connect(box, &QCheckBox::toggled, [this, checkbox](bool on) {
      if (actions_.toggle)
        actions_.toggle(checkbox, on);
    });
    return box;
  }

  QWidget* MakeGeneral() {
    auto* page = new QWidget;
    auto* form = new QFormLayout(page);
    const struct {
      Folder folder;
      const char* title;
    } kFolders[] = {{Folder::kMovies, "Movies folder:"},
                    {Folder::kPictures, "Pictures folder:"}};
    for (const auto& entry : kFolders) {
      auto* button = new QPushButton;
      button->setIcon(window_.style()->standardIcon(QStyle::SP_DirIcon));
      folders_[entry.folder] = button;
      form->addRow(L(entry.title), button);
      const Folder folder = entry.folder;
      QObject::connect(button, &QPushButton::clicked, [this, folder] {
        if (actions_.change_folder)
          actions_.change_folder(folder);
      });
    }
    AddCheckbox(form, Checkbox::kMirrorImage, "Mirror the picture");
    AddCheckbox(form, Checkbox::kShowWindowAtStartup,
                "Show the window at start-up");
    AddCheckbox(form, Checkbox::kCheckForUpdatesAtStartup,
                "Check for updates at start-up");
    return page;
  }

  QWidget* MakeAuthList() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(new QLabel(L("Devices allowed always:")));
    devices_ = new QListWidget;
    layout->addWidget(devices_);
    auto* remove = new QPushButton(L("Remove"));
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(remove);
    layout->addLayout(row);
    QObject::connect(remove, &QPushButton::clicked, [this] {
      QListWidgetItem* item = devices_->currentItem();
      // Nothing happens when no row is current. The row itself stays until the host sends a new
      // list through SetDevices().
      if (item && actions_.remove_device)
        actions_.remove_device(
            item->data(Qt::UserRole).toString().toStdString());
    });
    return page;
  }

  QWidget* MakeNetwork() {
    auto* page = new QWidget;
    auto* form = new QFormLayout(page);
    name_ = new QLineEdit;
    port_ = new QLineEdit;
    form->addRow(L("Service name:"), name_);
    form->addRow(L("Port:"), port_);
    AddCheckbox(form, Checkbox::kListeningPortAuto,
                "Listen on any free port when restarted");
    addresses_ = new QListWidget;
    addresses_->setMaximumHeight(90);
    form->addRow(L("Addresses:"), addresses_);
    note_ = new QLabel;
    form->addRow(note_);
    auto* apply = new QPushButton(L("Apply"));
    form->addRow(apply);
    // The callback carries no values: the host reads the fields with BonjourName() and
    // ServicePort(). Typing in them reports nothing.
    QObject::connect(apply, &QPushButton::clicked, [this] {
      if (actions_.apply)
        actions_.apply();
    });
    return page;
  }

  // Only the address of this object is stored during construction; it is first used when a close
  // event arrives.
  CloseReportingWidget window_{this};
  // Becomes a child of window_ although it is a member. Declared after it, the stack is destroyed
  // first and leaves its parent, which would otherwise try to delete it.
  QStackedWidget stack_;
  Actions actions_;
  std::map<Page, QToolButton*> page_buttons_;
  std::map<Folder, QPushButton*> folders_;
  std::map<Checkbox, QCheckBox*> checkboxes_;
  // These pointers, like those in the maps above, refer to widgets that belong to their Qt
  // parents.
  QListWidget* devices_ = nullptr;
  QLineEdit* name_ = nullptr;
  QLineEdit* port_ = nullptr;
  QListWidget* addresses_ = nullptr;
  QLabel* note_ = nullptr;
};

class QtAlerts : public Alerts {
 public:
  // Blocks until the box is answered and returns the position of the pressed button in `buttons`:
  // with {"Install", "Later"}, a click on Later gives 1. An empty list gets a single OK button,
  // and the result is 0 if none of the buttons was pressed.
  int RunModal(const std::string& message,
               const std::string& informative,
               const std::vector<std::string>& buttons) override {
    QMessageBox box;
    Fill(&box, message, informative);
    std::vector<QAbstractButton*> made;
    for (const std::string& title : buttons)
      made.push_back(box.addButton(Q(title), QMessageBox::AcceptRole));
    if (made.empty())
      made.push_back(box.addButton(QMessageBox::Ok));
    // The cast is valid because both addButton() calls above return a QPushButton.
    box.setDefaultButton(static_cast<QPushButton*>(made.front()));
    // Must stay alive across exec(), which runs a nested event loop.
    qt_loop::ScopedModal modal;
    box.exec();
    for (size_t i = 0; i < made.size(); ++i) {
      if (box.clickedButton() == made[i])
        return static_cast<int>(i);
    }
    return 0;
  }

  void ShowSheet(Window* parent,
                 const std::string& message,
                 const std::string& informative) override {
    QWidget* widget = QtToolkit::WidgetOf(parent);
    if (!widget) {
      // The text goes to the log so that the message is not lost without a window to attach it to.
      LOG(WARNING) << "Sheet without a window: " << message << " "
                   << informative;
      return;
    }
    // On the heap because this method returns while the sheet is still open; the delete-on-close
    // attribute frees it. It blocks input to its parent window only.
    auto* box = new QMessageBox(widget);
    Fill(box, message, informative);
    box->addButton(QMessageBox::Ok);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->open();
  }

 private:
  static void Fill(QMessageBox* box,
                   const std::string& message,
                   const std::string& informative) {
    // Messages are shown literally, even if they contain angle brackets.
    box->setTextFormat(Qt::PlainText);
    box->setIcon(QMessageBox::Information);
    // Without it a short message squeezes the informative text.
    box->setStyleSheet(
        "QLabel#qt_msgbox_label, QLabel#qt_msgbox_informativelabel "
        "{ min-width: 300px; }");
    box->setText(Q(message));
    box->setInformativeText(Q(informative));
  }
};

// Holds no state: it works through QApplication's static functions on the instance that QtToolkit
// owns.
class QtApplication : public Application {
 public:
  void Run() override { QApplication::exec(); }
  void Terminate() override { QApplication::quit(); }
  void Activate() override {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      // Hidden windows stay hidden; activating the program must not open them.
      if (widget->isVisible()) {
        widget->raise();
        widget->activateWindow();
      }
    }
  }
  bool IsActive() const override {
    // Qt reports an active window only while one of the program's own has the focus.
    return QApplication::activeWindow() != nullptr;
  }
  bool HasStatusBar() const override {
    return QSystemTrayIcon::isSystemTrayAvailable();
  }
};

}  // namespace

// QApplication keeps the reference to argc and uses argv, so both must stay valid as long as the
// toolkit. The driver is given the run loop that is current here.
QtToolkit::QtToolkit(int& argc, char** argv)
    : app_(std::make_unique<QApplication>(argc, argv)),
      driver_(std::make_unique<qt_loop::CfQtDriver>(cf::RunLoop::Current())),
      application_(std::make_unique<QtApplication>()),
      alerts_(std::make_unique<QtAlerts>()),
      workspace_(std::make_unique<XdgWorkspace>()) {
  // The main window only hides when closed; the status menu quits.
  QApplication::setQuitOnLastWindowClosed(false);
}

QtToolkit::~QtToolkit() = default;

Application* QtToolkit::application() {
  return application_.get();
}

Alerts* QtToolkit::alerts() {
  return alerts_.get();
}

Workspace* QtToolkit::workspace() {
  return workspace_.get();
}

// As with the other Create methods, the caller owns the result and must destroy it before the
// toolkit, because Qt widgets may not outlive the QApplication.
std::unique_ptr<MainWindowView> QtToolkit::CreateMainWindow() {
  return std::make_unique<QtMainWindow>();
}

std::unique_ptr<StatusItem> QtToolkit::CreateStatusItem() {
  return std::make_unique<QtStatusItem>();
}

std::unique_ptr<AuthRequestWindow> QtToolkit::CreateAuthRequestWindow() {
  return std::make_unique<QtAuthRequestWindow>();
}

std::unique_ptr<FolderPanel> QtToolkit::CreateFolderPanel() {
  return std::make_unique<QtFolderPanel>();
}

std::unique_ptr<ProgressWindow> QtToolkit::CreateProgressWindow() {
  return std::make_unique<QtProgressWindow>();
}

// Runs a nested event loop for the given time, so windows can appear and paint, then saves the
// whole primary screen. A value of 1.5 waits 1500 ms. Returns false without a screen, with an
// empty picture or when the file cannot be written.
bool QtToolkit::SaveScreenshot(double seconds, const std::string& path) {
  QEventLoop wait;
  QTimer::singleShot(static_cast<int>(seconds * 1000), &wait,
                     &QEventLoop::quit);
  wait.exec();
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen)
    return false;
  QPixmap shot = screen->grabWindow(0);
  // The format is named, so the file is a PNG whatever the extension in `path`.
  return !shot.isNull() && shot.save(Q(path), "PNG");
}

std::unique_ptr<SettingsWindowView> QtToolkit::CreateSettingsWindow() {
  return std::make_unique<QtSettingsWindow>();
}

QWidget* QtToolkit::WidgetOf(Window* window) {
  // Casts sideways from the Window base to the QtWindowHolder base of the same object. A null
  // pointer, or a window that is not from this backend, gives null, which callers have to expect.
  auto* holder = dynamic_cast<QtWindowHolder*>(window);
  return holder ? holder->widget() : nullptr;
}

}  // namespace appkit
