#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>

#include <chrono>
#include <thread>

#include "platform/keystate.h"

namespace platform {

// With XInput2, raw key events on the root window report every press and release as it happens,
// however short, without grabbing the key; without it, the key map is polled.
struct EscapeKeyState::Impl {
  Display* display = nullptr;
  unsigned keycode = 0;
  int xiOpcode = -1;  // -1: no XInput2, poll instead
  bool polledOnce = false;

  bool SelectRawKeys() {
    int event = 0, error = 0;
    if (!XQueryExtension(display, "XInputExtension", &xiOpcode, &event, &error)) return false;
    int major = 2, minor = 0;
    if (XIQueryVersion(display, &major, &minor) != Success) return false;
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_RawKeyPress);
    XISetMask(bits, XI_RawKeyRelease);
    XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof bits), bits};
    if (XISelectEvents(display, DefaultRootWindow(display), &mask, 1) != Success) return false;
    XSync(display, False);
    return true;
  }
};

EscapeKeyState::EscapeKeyState() : impl_(std::make_unique<Impl>()) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return;
  impl_->keycode = XKeysymToKeycode(display, XK_Escape);
  if (impl_->keycode == 0) {
    XCloseDisplay(display);
    return;
  }
  impl_->display = display;
  if (!impl_->SelectRawKeys()) impl_->xiOpcode = -1;
}

EscapeKeyState::~EscapeKeyState() {
  if (impl_->display != nullptr) XCloseDisplay(impl_->display);
}

bool EscapeKeyState::Available() const { return impl_->display != nullptr; }

EscapeKeyState::Report EscapeKeyState::Next() {
  Display* display = impl_->display;
  if (display == nullptr) return {};
  if (impl_->xiOpcode >= 0) {
    for (;;) {
      XEvent ev;
      XNextEvent(display, &ev);  // blocks: no polling while nothing happens
      XGenericEventCookie* cookie = &ev.xcookie;
      if (cookie->type != GenericEvent || cookie->extension != impl_->xiOpcode || !XGetEventData(display, cookie))
        continue;
      const bool escape = static_cast<XIRawEvent*>(cookie->data)->detail == static_cast<int>(impl_->keycode);
      const bool press = cookie->evtype == XI_RawKeyPress;
      XFreeEventData(display, cookie);
      if (escape) return {press, press};
    }
  }
  if (impl_->polledOnce) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  impl_->polledOnce = true;
  char keys[32];
  XQueryKeymap(display, keys);
  return {((keys[impl_->keycode / 8] >> (impl_->keycode % 8)) & 1) != 0, false};
}

}  // namespace platform
