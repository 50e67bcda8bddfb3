// Escape, pressed in any program, hides the strip; the next press brings it back.
#pragma once

#include <functional>
#include <vector>

#include "platform/keystate.h"

namespace forms {

// Turns what the system says about the key into presses. Several keys may give Escape (the
// Escape key, a key remapped to it, another program's injected Escape): Escape is down while any
// of them is, and a press is Escape found down (or reported pressed) after it was last seen up.
// So a key held for any time counts once, a key tapped while another is held is no new press, and
// a press the system reports between two looks counts too.
class PressDetector {
 public:
  bool Report(const platform::EscapeKeyState::Report& report);

 private:
  bool Down() const { return allDown_ || !keysDown_.empty(); }
  bool allDown_ = false;            // told of Escape as a whole, not of its keys
  std::vector<unsigned> keysDown_;  // the keys told down and not yet up
};

// Starts the watcher thread, which lives as long as the process: once per press of Escape it
// calls `requestToggle` from its own thread, so the call must only hand the toggle to the UI
// thread. Without a window system to watch, or once it goes away, the thread simply ends.
void StartEscapeWatcher(std::function<void()> requestToggle);

}  // namespace forms
