#include "forms/EscapeWatcher.h"

#include <thread>

#include "platform/keystate.h"

namespace forms {

void StartEscapeWatcher(std::function<void()> requestToggle) {
  std::thread([toggle = std::move(requestToggle)] {
    platform::EscapeKeyState escape;
    PressDetector press;
    // Ends when the window system goes away; the program itself ends on the windows' thread.
    while (escape.Available()) {
      const platform::EscapeKeyState::Report r = escape.Next();
      if (press.Report(r.down, r.pressedSince)) toggle();
    }
  }).detach();
}

}  // namespace forms
