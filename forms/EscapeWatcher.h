// Escape, pressed in any program, hides the strip; the next press brings it back.
#pragma once

#include <functional>

namespace forms {

// Turns what the system says about the key into presses: a press is the key found down (or
// reported pressed) after it was last seen up, so a key held for any time counts once, and a
// press the system reports between two looks counts too.
struct PressDetector {
  bool wasDown = false;
  bool Report(bool down, bool pressedSince = false) {
    const bool pressed = !wasDown && (down || pressedSince);
    wasDown = down;
    return pressed;
  }
};

// Starts the watcher thread, which lives as long as the process: once per press of Escape it
// calls `requestToggle` from its own thread, so the call must only hand the toggle to the UI
// thread. Without a window system to watch, or once it goes away, the thread simply ends.
void StartEscapeWatcher(std::function<void()> requestToggle);

}  // namespace forms
