// The host's main window: the preview, a row of tool buttons and a menu bar
// that carries the status item's menu too (so the window alone reaches every
// command on a desktop without a tray). Closing it only hides it.
#ifndef PLATFORM_APPKIT_MAIN_WINDOW_H_
#define PLATFORM_APPKIT_MAIN_WINDOW_H_

#include <functional>
#include <string>

#include "platform/appkit/menu.h"
#include "platform/appkit/window.h"

namespace appkit {

class PreviewSurface;

enum class ToolButtonId {
  kSettings,
  kEffects,
  kVideo,
  kSnapshot,
  kVideoDir,
  kSnapshotDir,
};

// A tool button. The record button is a toggle: a press flips its state
// before its action runs, and the action reads the new state.
class ToolButton {
 public:
  using Action = std::function<void(ToolButton* sender)>;

  virtual ~ToolButton() = default;
  virtual void SetEnabled(bool enabled) = 0;
  virtual bool IsEnabled() const = 0;
  virtual void SetState(bool on) = 0;
  virtual bool state() const = 0;
  virtual void SetToolTip(const std::string& text) = 0;
  virtual void SetAction(Action action) = 0;
};

class MainWindowView : public Window {
 public:
  virtual ToolButton* button(ToolButtonId id) = 0;
  virtual PreviewSurface* preview() = 0;
  virtual void SetMenu(const Menu& menu) = 0;
};

}  // namespace appkit

#endif  // PLATFORM_APPKIT_MAIN_WINDOW_H_
