// The backend without a display: `lumora-host --headless` runs on it, and
// the controllers' tests drive it. Every view keeps what it was told and
// shows nothing; the Press and Finish calls stand for the user's clicks.
// Alerts log their text and answer what a test queued, else the last
// button (in every alert of the host the one that does nothing).
#ifndef PLATFORM_APPKIT_HEADLESS_HEADLESS_TOOLKIT_H_
#define PLATFORM_APPKIT_HEADLESS_HEADLESS_TOOLKIT_H_

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/appkit/alerts.h"
#include "platform/appkit/application.h"
#include "platform/appkit/auth_request_window.h"
#include "platform/appkit/folder_panel.h"
#include "platform/appkit/main_window.h"
#include "platform/appkit/preview_surface.h"
#include "platform/appkit/progress_window.h"
#include "platform/appkit/settings_window.h"
#include "platform/appkit/status_item.h"
#include "platform/appkit/toolkit.h"
#include "platform/appkit/workspace.h"

namespace appkit {

// Gives the headless windows one shared implementation of showing, hiding and centring. The
// interface is a template parameter, so each window derives from its own view interface and gets
// these overrides in the same chain.
template <typename Interface>
class HeadlessWindowBase : public Interface {
 public:
  // Counts each call, also when the window is already visible: two calls in a row leave fronted()
  // at 2. Hiding the window does not reset the count.
  void MakeKeyAndOrderFront() override {
    visible_ = true;
    ++fronted_;
  }
  void OrderOut() override { visible_ = false; }
  bool IsVisible() const override { return visible_; }
  void Center() override { ++centred_; }

  int fronted() const { return fronted_; }
  int centred() const { return centred_; }

 private:
  bool visible_ = false;
  int fronted_ = 0;
  int centred_ = 0;
};

// Keeps what a controller set and lets a test click it. SetState() only stores the value; the
// action runs from Press() alone, so a controller can set the state without triggering itself.
class HeadlessToolButton : public ToolButton {
 public:
  explicit HeadlessToolButton(bool toggle) : toggle_(toggle) {}
  void SetEnabled(bool enabled) override { enabled_ = enabled; }
  bool IsEnabled() const override { return enabled_; }
  void SetState(bool on) override { state_ = on; }
  bool state() const override { return state_; }
  void SetToolTip(const std::string& text) override { tool_tip_ = text; }
  void SetAction(Action action) override { action_ = std::move(action); }

  const std::string& tool_tip() const { return tool_tip_; }
  // A click: nothing while disabled.
  void Press();

 private:
  // Fixed at construction: decides whether Press() flips state_ before it runs the action.
  const bool toggle_;
  bool enabled_ = true;
  bool state_ = false;
  std::string tool_tip_;
  Action action_;
};

// Separates asking for a repaint from painting. SetNeedsDisplay() only raises a counter, and the
// paint function runs when Paint() is called, with the current size.
class HeadlessPreviewSurface : public PreviewSurface {
 public:
  void SetPaintFunction(PaintFunction paint) override {
    paint_ = std::move(paint);
  }
  void SetNeedsDisplay() override { ++needs_display_; }
  cg::Size Bounds() const override { return size_; }

  // Takes effect at the next Bounds() or Paint(); it does not count as a request to repaint.
  void set_size(cg::Size size) { size_ = size; }
  int needs_display() const { return needs_display_; }
  // What the window would do when it repaints.
  void Paint(Painter* painter) const;

 private:
  PaintFunction paint_;
  cg::Size size_{640, 480};
  int needs_display_ = 0;
};

// Owns its buttons and its preview, so the pointers it hands out are good only while the window
// lives. A controller and a test that ask for the same id get the same button object, once through
// the interface and once with its headless type.
class HeadlessMainWindow : public HeadlessWindowBase<MainWindowView> {
 public:
  HeadlessMainWindow();
  ToolButton* button(ToolButtonId id) override;
  PreviewSurface* preview() override { return &preview_; }
  void SetMenu(const Menu& menu) override { menu_ = menu; }

  HeadlessToolButton* headless_button(ToolButtonId id);
  HeadlessPreviewSurface* headless_preview() { return &preview_; }
  const Menu& menu() const { return menu_; }

 private:
  // Filled once in the constructor and not changed later, which keeps the button pointers valid
  // for the window's whole life.
  std::map<ToolButtonId, std::unique_ptr<HeadlessToolButton>> buttons_;
  HeadlessPreviewSurface preview_;
  Menu menu_;
};

// Holds the last image name, tool tip and menu it was given; an earlier value is overwritten, not
// kept as history.
class HeadlessStatusItem : public StatusItem {
 public:
  void SetImage(const std::string& name) override { image_ = name; }
  void SetToolTip(const std::string& text) override { tool_tip_ = text; }
  void SetMenu(const Menu& menu) override { menu_ = menu; }

  const std::string& image() const { return image_; }
  const std::string& tool_tip() const { return tool_tip_; }
  const Menu& menu() const { return menu_; }

 private:
  std::string image_;
  std::string tool_tip_;
  Menu menu_;
};

// Press() runs the callback for the choice and does nothing else. The window stays visible until
// someone orders it out, and a second Press() runs the callback again.
class HeadlessAuthRequestWindow : public HeadlessWindowBase<AuthRequestWindow> {
 public:
  enum class Choice { kAllow, kAllowAlways, kDeny };

  void SetLabel(const std::string& text) override { label_ = text; }
  void SetButtons(Buttons buttons) override { buttons_ = std::move(buttons); }

  const std::string& label() const { return label_; }
  void Press(Choice choice);

 private:
  std::string label_;
  // Empty until SetButtons(); pressing a choice whose callback is unset does nothing.
  Buttons buttons_;
};

// Records alerts and answers the modal ones. Queued answers are used up first in, first out, one
// for each RunModal(); sheets take none. With 1 and 0 queued, the first modal alert answers 1, the
// second 0, and a third falls back to its last button.
class HeadlessAlerts : public Alerts {
 public:
  struct Shown {
    bool modal;
    // Not owned, and null for modal alerts; the window may be gone by the time a test looks at the
    // record.
    Window* parent;  // sheets only
    std::string message;
    std::string informative;
    std::vector<std::string> buttons;
  };

  int RunModal(const std::string& message,
               const std::string& informative,
               const std::vector<std::string>& buttons) override;
  void ShowSheet(Window* parent,
                 const std::string& message,
                 const std::string& informative) override;

  // The button index the next modal alert answers.
  void QueueAnswer(int index) { answers_.push_back(index); }
  // In the order shown, modal alerts and sheets mixed. A sheet's `buttons` is empty, since its
  // "OK" is not passed by the caller.
  const std::vector<Shown>& shown() const { return shown_; }

 private:
  std::deque<int> answers_;
  std::vector<Shown> shown_;
};

// Keeps the pending report in done_, which also serves as the mark that the panel is open.
// BeginSheet() stores it and Finish() takes it out and runs it, so one sheet reports at most once.
// A second BeginSheet() before Finish() replaces the first report, which then never runs.
class HeadlessFolderPanel : public FolderPanel {
 public:
  void BeginSheet(Window* parent,
                  const std::string& start_folder,
                  Done done) override;

  bool open() const { return static_cast<bool>(done_); }
  // The parent and start folder keep their last values after Finish(), so a test can still check
  // them once the panel has closed.
  Window* parent() const { return parent_; }
  const std::string& start_folder() const { return start_folder_; }
  // The user's answer; nothing when no panel is open.
  void Finish(bool confirmed, const std::string& path);

 private:
  Window* parent_ = nullptr;
  std::string start_folder_;
  Done done_;
};

// Logs progress and texts in one list, so a test can check how they alternate. The list grows over
// the life of the window; a new RunModal() does not clear it.
class HeadlessProgressWindow : public HeadlessWindowBase<ProgressWindow> {
 public:
  void SetProgress(double percent) override;
  void SetText(const std::string& text) override;
  // Runs the current run loop in its modal mode until StopModal().
  void RunModal() override;
  // Only sets the flag that RunModal() tests between passes of the run loop, so the modal run ends
  // after the current pass and not inside this call.
  void StopModal() override { stopped_ = true; }

  // Each progress value and text in the order they came, as "40" or
  // "Sending...".
  const std::vector<std::string>& steps() const { return steps_; }

 private:
  std::vector<std::string> steps_;
  bool stopped_ = false;
};

// Stores what the controller shows and hands it back to tests. The name and port are also read
// through the interface, as a controller reads the text fields, so a test can set them to stand
// for typing. Setters run none of the actions; a test calls those through actions().
class HeadlessSettingsWindow : public HeadlessWindowBase<SettingsWindowView> {
 public:
  void SetActions(Actions actions) override { actions_ = std::move(actions); }
  void ShowPage(Page page) override { page_ = page; }
  void SetFolder(Folder folder, const std::string& name) override {
    folders_[folder] = name;
  }
  void SetCheckbox(Checkbox checkbox, bool on) override {
    checkboxes_[checkbox] = on;
  }
  void SetDevices(const std::vector<Device>& devices) override {
    devices_ = devices;
  }
  void SetBonjourName(const std::string& name) override { name_ = name; }
  std::string BonjourName() const override { return name_; }
  void SetServicePort(const std::string& port) override { port_ = port; }
  std::string ServicePort() const override { return port_; }
  void SetIPList(const std::vector<std::string>& addresses) override {
    addresses_ = addresses;
  }
  void SetListeningNote(const std::string& note) override { note_ = note; }

  Page page() const { return page_; }
  // operator[] adds an empty entry for a folder that was never set, so the answer is "" and the
  // method cannot be const. checkbox() works the same way and gives false.
  const std::string& folder(Folder folder) { return folders_[folder]; }
  bool checkbox(Checkbox checkbox) { return checkboxes_[checkbox]; }
  const std::vector<Device>& devices() const { return devices_; }
  const std::vector<std::string>& addresses() const { return addresses_; }
  const std::string& note() const { return note_; }
  // The user's doings.
  const Actions& actions() const { return actions_; }
  void Close() {
    // Hidden before the callback, so will_close already finds IsVisible() false. OrderOut() by
    // itself does not run will_close; only Close() stands for the user closing the window.
    OrderOut();
    if (actions_.will_close)
      actions_.will_close();
  }

 private:
  Actions actions_;
  Page page_ = Page::kGeneral;
  std::map<Folder, std::string> folders_;
  std::map<Checkbox, bool> checkboxes_;
  std::vector<Device> devices_;
  std::string name_;
  std::string port_;
  std::vector<std::string> addresses_;
  std::string note_;
};

// Runs and stops the current run loop and keeps an activation flag in place of a real desktop's.
// It starts inactive; each Activate() is counted, even when the application is active already.
class HeadlessApplication : public Application {
 public:
  // Runs the current run loop until Terminate().
  void Run() override;
  void Terminate() override;
  void Activate() override {
    active_ = true;
    ++activations_;
  }
  bool IsActive() const override { return active_; }
  bool HasStatusBar() const override { return has_status_bar_; }

  void set_has_status_bar(bool has) { has_status_bar_ = has; }
  // The user turned to another application.
  void Deactivate() { active_ = false; }
  int activations() const { return activations_; }

 private:
  bool active_ = false;
  int activations_ = 0;
  // Off by default, so a test of the status item has to switch it on before the code under test
  // asks.
  bool has_status_bar_ = false;
};

// Records requests in place of carrying them out and reports success for each, so a caller's
// failure path is not reached through it.
class HeadlessWorkspace : public Workspace {
 public:
  bool OpenURL(const std::string& url) override;
  bool OpenFolder(const std::string& path) override;

  // "url <url>" and "folder <path>", in order.
  const std::vector<std::string>& opened() const { return opened_; }

 private:
  std::vector<std::string> opened_;
};

// Holds the application, alerts and workspace by value, so their pointers last as long as the
// toolkit. Views are different: each Create call gives a new one to the caller and remembers only
// its address for the tests.
class HeadlessToolkit : public Toolkit {
 public:
  Application* application() override { return &application_; }
  Alerts* alerts() override { return &alerts_; }
  Workspace* workspace() override { return &workspace_; }
  std::unique_ptr<MainWindowView> CreateMainWindow() override;
  std::unique_ptr<StatusItem> CreateStatusItem() override;
  std::unique_ptr<AuthRequestWindow> CreateAuthRequestWindow() override;
  std::unique_ptr<FolderPanel> CreateFolderPanel() override;
  std::unique_ptr<ProgressWindow> CreateProgressWindow() override;
  std::unique_ptr<SettingsWindowView> CreateSettingsWindow() override;

  // The same object that application() returns, under its headless type, so a test sees what the
  // controllers did to it; the next two work alike.
  HeadlessApplication& headless_application() { return application_; }
  HeadlessAlerts& headless_alerts() { return alerts_; }
  HeadlessWorkspace& headless_workspace() { return workspace_; }
  // The view of each kind made last (null before the first); the caller
  // that made it must still hold it.
  HeadlessMainWindow* main_window() const { return main_window_; }
  HeadlessStatusItem* status_item() const { return status_item_; }
  HeadlessAuthRequestWindow* auth_window() const { return auth_window_; }
  HeadlessFolderPanel* folder_panel() const { return folder_panel_; }
  HeadlessProgressWindow* progress_window() const { return progress_window_; }
  HeadlessSettingsWindow* settings_window() const { return settings_window_; }

 private:
  HeadlessApplication application_;
  HeadlessAlerts alerts_;
  HeadlessWorkspace workspace_;
  // These pointers own nothing. Creating another view of the same kind overwrites its pointer, and
  // destroying a view does not reset it to null.
  HeadlessMainWindow* main_window_ = nullptr;
  HeadlessStatusItem* status_item_ = nullptr;
  HeadlessAuthRequestWindow* auth_window_ = nullptr;
  HeadlessFolderPanel* folder_panel_ = nullptr;
  HeadlessProgressWindow* progress_window_ = nullptr;
  HeadlessSettingsWindow* settings_window_ = nullptr;
};

}  // namespace appkit

#endif  // PLATFORM_APPKIT_HEADLESS_HEADLESS_TOOLKIT_H_
