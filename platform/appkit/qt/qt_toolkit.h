// The Qt 6 Widgets backend of the host's windows. It owns the QApplication
// and drives the thread's cf run loop from Qt's loop; make it on the main
// thread before any view and keep it until the last view is gone. Each
// view maps its interface onto Qt and decides nothing.
#ifndef PLATFORM_APPKIT_QT_QT_TOOLKIT_H_
#define PLATFORM_APPKIT_QT_QT_TOOLKIT_H_

#include <memory>
#include <string>

#include "platform/appkit/toolkit.h"

class QApplication;
class QWidget;

namespace qt_loop {
class CfQtDriver;
}

namespace appkit {

class Window;
class XdgWorkspace;

class QtToolkit : public Toolkit {
 public:
  // `argc` and `argv` must outlive the toolkit, as Qt asks.
  QtToolkit(int& argc, char** argv);
  ~QtToolkit() override;

  Application* application() override;
  Alerts* alerts() override;
  Workspace* workspace() override;
  std::unique_ptr<MainWindowView> CreateMainWindow() override;
  std::unique_ptr<StatusItem> CreateStatusItem() override;
  std::unique_ptr<AuthRequestWindow> CreateAuthRequestWindow() override;
  std::unique_ptr<FolderPanel> CreateFolderPanel() override;
  std::unique_ptr<ProgressWindow> CreateProgressWindow() override;
  std::unique_ptr<SettingsWindowView> CreateSettingsWindow() override;

  // The Qt window behind one of this backend's windows; null for others.
  static QWidget* WidgetOf(Window* window);

  // For screenshot helpers: serves the loop for `seconds`, then writes what
  // the primary screen shows as a PNG; false when there is no screen to
  // grab (the offscreen platform has none).
  static bool SaveScreenshot(double seconds, const std::string& path);

 private:
  std::unique_ptr<QApplication> app_;
  std::unique_ptr<qt_loop::CfQtDriver> driver_;
  std::unique_ptr<Application> application_;
  std::unique_ptr<Alerts> alerts_;
  std::unique_ptr<XdgWorkspace> workspace_;
};

}  // namespace appkit

#endif  // PLATFORM_APPKIT_QT_QT_TOOLKIT_H_
