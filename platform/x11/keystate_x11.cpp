#include <X11/Xlib.h>
#include <X11/keysym.h>

#include "platform/keystate.h"

namespace platform {

EscapeKeyState::EscapeKeyState() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return;
  keycode_ = XKeysymToKeycode(display, XK_Escape);
  if (keycode_ == 0) {
    XCloseDisplay(display);
    return;
  }
  display_ = display;
}

EscapeKeyState::~EscapeKeyState() {
  if (display_ != nullptr) XCloseDisplay(static_cast<Display*>(display_));
}

bool EscapeKeyState::Available() const { return display_ != nullptr; }

bool EscapeKeyState::IsDown() {
  if (display_ == nullptr) return false;
  char keys[32];
  XQueryKeymap(static_cast<Display*>(display_), keys);
  return (keys[keycode_ / 8] >> (keycode_ % 8)) & 1;
}

}  // namespace platform
