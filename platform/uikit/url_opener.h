// Opening web and mail addresses outside the program. The system's opener
// hands an address to the desktop's opener ("xdg-open", through the
// desktop UI's workspace) as one argument of a spawned process: no shell
// sees it, so nothing in an address can run as a command. Main thread only.
#ifndef PLATFORM_UIKIT_URL_OPENER_H_
#define PLATFORM_UIKIT_URL_OPENER_H_

#include <string>

namespace uikit {

class UrlOpener {
 public:
  virtual ~UrlOpener() = default;
  virtual bool CanOpen(const std::string& url) const = 0;
  virtual bool Open(const std::string& url) = 0;
};

class SpawningUrlOpener : public UrlOpener {
 public:
  // http, https and mailto addresses, while xdg-open is on PATH.
  bool CanOpen(const std::string& url) const override;
  // Starts xdg-open with the address and does not wait for it.
  bool Open(const std::string& url) override;
};

}  // namespace uikit

#endif  // PLATFORM_UIKIT_URL_OPENER_H_
