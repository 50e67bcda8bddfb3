// The system-wide Escape key, whichever program has the keyboard focus. It is only watched,
// never grabbed: the focused program still gets every Escape.
#pragma once

#include <memory>

namespace platform {

// Owns its own connection to the window system: create, use and destroy it on one thread.
class EscapeKeyState {
 public:
  EscapeKeyState();
  ~EscapeKeyState();
  EscapeKeyState(const EscapeKeyState&) = delete;
  EscapeKeyState& operator=(const EscapeKeyState&) = delete;

  // False when there is nothing to watch (for instance no X display), or no longer (the X server
  // went away).
  bool Available() const;

  // What a report is about: one key, by the system's own code for it, or Escape as a whole.
  static constexpr unsigned kAllKeys = ~0u;
  struct Report {
    bool down = false;          // the key is down now (or went down, for an event)
    bool pressedSince = false;  // it went down at some moment since the previous report
    // For kAllKeys, down is "some key that gives Escape is down", up "none is".
    unsigned key = kAllKeys;
  };
  // Waits for the next thing there is to say about the key and says it. Where the system reports
  // presses and releases as they happen, that is the next one, of the one key it is about (an up
  // may be of a key that never went down as Escape); otherwise the key is polled, as a whole: at
  // once the first time, then every 100 ms. Every key the current key map gives Escape is Escape.
  // Returns at once, key up, when nothing is Available().
  Report Next();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform
