// Makes the host's windows and reaches the application-wide services of one
// backend: Qt, or the headless one that tests and `--headless` use. The
// toolkit outlives every view it made.
#ifndef PLATFORM_APPKIT_TOOLKIT_H_
#define PLATFORM_APPKIT_TOOLKIT_H_

#include <memory>

namespace appkit {

class Alerts;
class Application;
class AuthRequestWindow;
class FolderPanel;
class MainWindowView;
class ProgressWindow;
class SettingsWindowView;
class StatusItem;
class Workspace;

class Toolkit {
 public:
  virtual ~Toolkit() = default;
  virtual Application* application() = 0;
  virtual Alerts* alerts() = 0;
  virtual Workspace* workspace() = 0;
  virtual std::unique_ptr<MainWindowView> CreateMainWindow() = 0;
  virtual std::unique_ptr<StatusItem> CreateStatusItem() = 0;
  virtual std::unique_ptr<AuthRequestWindow> CreateAuthRequestWindow() = 0;
  virtual std::unique_ptr<FolderPanel> CreateFolderPanel() = 0;
  virtual std::unique_ptr<ProgressWindow> CreateProgressWindow() = 0;
  virtual std::unique_ptr<SettingsWindowView> CreateSettingsWindow() = 0;
};

}  // namespace appkit

#endif  // PLATFORM_APPKIT_TOOLKIT_H_
