// The system-wide state of the Escape key, whichever program has the keyboard focus.
#pragma once

namespace platform {

// Owns its own connection to the window system: create, use and destroy it on one thread.
class EscapeKeyState {
 public:
  EscapeKeyState();
  ~EscapeKeyState();
  EscapeKeyState(const EscapeKeyState&) = delete;
  EscapeKeyState& operator=(const EscapeKeyState&) = delete;

  // False when there is nothing to poll (for instance no X display).
  bool Available() const;
  bool IsDown();

 private:
  void* display_ = nullptr;
  unsigned keycode_ = 0;
};

// Turns polled key states into presses: a press is a poll that finds the key down after one
// that found it up, so a key held across several polls counts once.
struct PressDetector {
  bool wasDown = false;
  bool Poll(bool down) {
    bool pressed = down && !wasDown;
    wasDown = down;
    return pressed;
  }
};

}  // namespace platform
