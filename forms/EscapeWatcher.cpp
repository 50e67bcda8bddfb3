#include "forms/EscapeWatcher.h"

#include <algorithm>
#include <thread>

#include "platform/keystate.h"

namespace forms {

bool PressDetector::Report(const platform::EscapeKeyState::Report& report) {
  const bool wasDown = Down();
  const auto key = std::find(keysDown_.begin(), keysDown_.end(), report.key);
  if (report.key == platform::EscapeKeyState::kAllKeys) {
    allDown_ = report.down;
    keysDown_.clear();
  } else if (report.down) {
    if (key == keysDown_.end()) keysDown_.push_back(report.key);  // else the key's repeat
  } else {
    if (key != keysDown_.end()) keysDown_.erase(key);
    // Which keys were down when Escape was told as a whole is not known: the first to come up
    // ends that, so that no key is left down for ever.
    allDown_ = false;
  }
  return !wasDown && (Down() || report.pressedSince);
}

void StartEscapeWatcher(std::function<void()> requestToggle) {
  std::thread([toggle = std::move(requestToggle)] {
    platform::EscapeKeyState escape;
    PressDetector press;
    // Ends when the window system goes away; the program itself ends on the windows' thread.
    while (escape.Available()) {
      if (press.Report(escape.Next())) toggle();
    }
  }).detach();
}

}  // namespace forms
