// A folder chooser shown as a sheet on a window: it may choose folders, not
// files, and reports once, on a later pass, whether the user confirmed and
// which folder. Destroying the panel before then drops the report.
#ifndef PLATFORM_APPKIT_FOLDER_PANEL_H_
#define PLATFORM_APPKIT_FOLDER_PANEL_H_

#include <functional>
#include <string>

namespace appkit {

class Window;

class FolderPanel {
 public:
  using Done = std::function<void(bool confirmed, const std::string& path)>;

  virtual ~FolderPanel() = default;
  virtual void BeginSheet(Window* parent,
                          const std::string& start_folder,
                          Done done) = 0;
};

}  // namespace appkit

#endif  // PLATFORM_APPKIT_FOLDER_PANEL_H_
