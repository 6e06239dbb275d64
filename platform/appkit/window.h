// What the host's controllers do with any of their windows. Every window
// interface of this folder derives from it; a sheet or panel is attached to
// one. Main thread only, as is everything in platform/appkit.
#ifndef PLATFORM_APPKIT_WINDOW_H_
#define PLATFORM_APPKIT_WINDOW_H_

namespace appkit {

class Window {
 public:
  virtual ~Window() = default;
  // Shows the window above the others and gives it the keyboard.
  virtual void MakeKeyAndOrderFront() = 0;
  // Hides it; hiding a hidden window is harmless.
  virtual void OrderOut() = 0;
  virtual bool IsVisible() const = 0;
  // Centres it on the screen.
  virtual void Center() = 0;
};

}  // namespace appkit

#endif  // PLATFORM_APPKIT_WINDOW_H_
