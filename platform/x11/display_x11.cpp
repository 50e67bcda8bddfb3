#include <X11/Xlib.h>

#include "platform/display.h"

namespace platform {

bool WindowSystemReachable() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return false;
  XCloseDisplay(display);
  return true;
}

}  // namespace platform
