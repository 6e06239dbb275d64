// The desktop application: its main loop, activation, and whether the
// desktop has a status area for the status item.
#ifndef PLATFORM_APPKIT_APPLICATION_H_
#define PLATFORM_APPKIT_APPLICATION_H_

namespace appkit {

class Application {
 public:
  virtual ~Application() = default;
  // Runs the main loop (which drives the main run loop) until Terminate().
  virtual void Run() = 0;
  // Any callback of the main loop; Run() returns after it.
  virtual void Terminate() = 0;
  // Brings the application's windows in front of other applications'.
  virtual void Activate() = 0;
  virtual bool IsActive() const = 0;
  virtual bool HasStatusBar() const = 0;
};

}  // namespace appkit

#endif  // PLATFORM_APPKIT_APPLICATION_H_
