// lumora-screen-grab: writes what the display ($DISPLAY) shows as a PNG, so
// that the demo can keep a picture of the host's window.
//
// usage: lumora-screen-grab FILE.png

#include <cstdio>
#include <string>

#include "platform/appkit/qt/qt_toolkit.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: lumora-screen-grab FILE.png\n");
    return 2;
  }
  const std::string path = argv[1];
  int qt_argc = 1;
  appkit::QtToolkit toolkit(qt_argc, argv);
  if (!appkit::QtToolkit::SaveScreenshot(0, path)) {
    std::fprintf(stderr, "lumora-screen-grab: cannot grab the display\n");
    return 1;
  }
  return 0;
}
