// The desktop's file browser and web browser, reached through xdg-open
// with an argument vector, never a shell.
#ifndef PLATFORM_APPKIT_WORKSPACE_H_
#define PLATFORM_APPKIT_WORKSPACE_H_

#include <string>

namespace appkit {

class Workspace {
 public:
  virtual ~Workspace() = default;
  // False when no opener could be started.
  virtual bool OpenURL(const std::string& url) = 0;
  virtual bool OpenFolder(const std::string& path) = 0;
};

// Starts "xdg-open" with the URL or path as its one argument and does not
// wait for it; the child is reaped when it ends.
class XdgWorkspace : public Workspace {
 public:
  bool OpenURL(const std::string& url) override;
  bool OpenFolder(const std::string& path) override;
};

}  // namespace appkit

#endif  // PLATFORM_APPKIT_WORKSPACE_H_
