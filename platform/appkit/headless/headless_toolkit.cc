/*
 * Implements the views and services of a toolkit that draws nothing: calls are recorded, and
 * simulated clicks run the callbacks that the controllers stored. Callbacks run synchronously
 * inside Press or Finish, so they may call back into the same object, and the code takes them out
 * or copies them first. The main loop and the progress window's modal run do use the current run
 * loop. Created views belong to the caller, while the toolkit keeps a plain pointer to the latest
 * of each kind.
 */
#include "platform/appkit/headless/headless_toolkit.h"

#include <utility>

#include "base/logging.h"
#include "platform/cf/run_loop.h"

namespace appkit {

namespace {

// Runs a copy of `fn` when it is set: the callback may replace it.
template <typename Fn>
void RunIfSet(const Fn& fn) {
  if (fn) {
    // Assigning to a std::function during its own call would destroy the closure that is running;
    // the copy lives until the call returns.
    Fn copy = fn;
    copy();
  }
}

// A new view, remembered in `last` for the tests.
template <typename View>
std::unique_ptr<View> MakeRemembered(View*& last) {
  auto view = std::make_unique<View>();
  last = view.get();
  return view;
}

}  // namespace

void HeadlessToolButton::Press() {
  if (!enabled_)
    return;
  // Flipped before the action runs, so the action sees the new state.
  if (toggle_)
    state_ = !state_;
  if (action_) {
    Action action = action_;
    action(this);
  }
}

void HeadlessPreviewSurface::Paint(Painter* painter) const {
  if (paint_)
    paint_(painter, size_);
}

HeadlessMainWindow::HeadlessMainWindow() {
  for (ToolButtonId id :
       {ToolButtonId::kSettings, ToolButtonId::kEffects, ToolButtonId::kVideo,
        ToolButtonId::kSnapshot, ToolButtonId::kVideoDir,
        ToolButtonId::kSnapshotDir}) {
    // Only the video button toggles; pressing another one runs its action and leaves its state
    // alone.
    buttons_[id] =
        std::make_unique<HeadlessToolButton>(id == ToolButtonId::kVideo);
  }
}

ToolButton* HeadlessMainWindow::button(ToolButtonId id) {
  return headless_button(id);
}

HeadlessToolButton* HeadlessMainWindow::headless_button(ToolButtonId id) {
  // at() throws for an id the constructor did not create, where operator[] would add a null
  // button.
  return buttons_.at(id).get();
}

void HeadlessAuthRequestWindow::Press(Choice choice) {
  switch (choice) {
    case Choice::kAllow:
      RunIfSet(buttons_.allow);
      break;
    case Choice::kAllowAlways:
      RunIfSet(buttons_.allow_always);
      break;
    case Choice::kDeny:
      RunIfSet(buttons_.deny);
      break;
  }
}

int HeadlessAlerts::RunModal(const std::string& message,
                             const std::string& informative,
                             const std::vector<std::string>& buttons) {
  LOG(INFO) << "Alert: " << message << " " << informative;
  shown_.push_back({true, nullptr, message, informative, buttons});
  if (!answers_.empty()) {
    int answer = answers_.front();
    answers_.pop_front();
    return answer;
  }
  // With nothing queued, three buttons give 2, the last index; no buttons give 0, the index of the
  // lone "OK".
  return buttons.empty() ? 0 : static_cast<int>(buttons.size()) - 1;
}

void HeadlessAlerts::ShowSheet(Window* parent,
                               const std::string& message,
                               const std::string& informative) {
  LOG(INFO) << "Alert: " << message << " " << informative;
  // A sheet without a parent is logged but not recorded, so shown() lists only what a user would
  // have seen.
  if (parent)
    shown_.push_back({false, parent, message, informative, {}});
}

void HeadlessFolderPanel::BeginSheet(Window* parent,
                                     const std::string& start_folder,
                                     Done done) {
  parent_ = parent;
  start_folder_ = start_folder;
  done_ = std::move(done);
}

void HeadlessFolderPanel::Finish(bool confirmed, const std::string& path) {
  Done done = std::move(done_);
  // Emptied before the call, so open() is already false inside the callback and a sheet begun
  // there is not wiped out afterwards.
  done_ = nullptr;
  if (done)
    done(confirmed, path);
}

void HeadlessProgressWindow::SetProgress(double percent) {
  // The cast drops the fraction: 40.9 is recorded as "40".
  steps_.push_back(std::to_string(static_cast<int>(percent)));
}

void HeadlessProgressWindow::SetText(const std::string& text) {
  steps_.push_back(text);
}

void HeadlessProgressWindow::RunModal() {
  // Reset on entry, so a StopModal() from before this run does not end it. The flag is looked at
  // between passes, and the loop ends once the pass that called StopModal() returns.
  stopped_ = false;
  while (!stopped_)
    cf::RunLoop::Current()->RunInMode(cf::kModalMode, 1, true);
}

void HeadlessApplication::Run() {
  cf::RunLoop::Current()->Run();
}

void HeadlessApplication::Terminate() {
  // Stops the loop current at this call, so it must be the one Run() is running.
  cf::RunLoop::Current()->Stop();
}

bool HeadlessWorkspace::OpenURL(const std::string& url) {
  opened_.push_back("url " + url);
  return true;
}

bool HeadlessWorkspace::OpenFolder(const std::string& path) {
  opened_.push_back("folder " + path);
  return true;
}

std::unique_ptr<MainWindowView> HeadlessToolkit::CreateMainWindow() {
  return MakeRemembered(main_window_);
}

std::unique_ptr<StatusItem> HeadlessToolkit::CreateStatusItem() {
  return MakeRemembered(status_item_);
}

std::unique_ptr<AuthRequestWindow> HeadlessToolkit::CreateAuthRequestWindow() {
  return MakeRemembered(auth_window_);
}

std::unique_ptr<FolderPanel> HeadlessToolkit::CreateFolderPanel() {
  return MakeRemembered(folder_panel_);
}

std::unique_ptr<ProgressWindow> HeadlessToolkit::CreateProgressWindow() {
  return MakeRemembered(progress_window_);
}

std::unique_ptr<SettingsWindowView> HeadlessToolkit::CreateSettingsWindow() {
  return MakeRemembered(settings_window_);
}

}  // namespace appkit
