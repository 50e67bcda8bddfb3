// What the window manager and the other clients of the desktop say about a top-level window's
// place, and the few requests the strip makes of the window manager. Windows are the window
// system's own ids (an X window); every call opens its own connection and may come from any
// thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

namespace platform {

struct ScreenRect {
  int left = 0, top = 0, width = 0, height = 0;
  bool operator==(const ScreenRect&) const = default;
};

// The part of the screen ordinary windows may cover: the window manager's own work area where it
// publishes one; otherwise the screen less the space other windows reserve along its edges (a
// panel's or bar's struts). `own` is left out of the reckoning. Nothing without a display.
std::optional<ScreenRect> WorkArea(std::uint32_t own);

struct FrameExtents {
  int left = 0, right = 0, top = 0, bottom = 0;
  bool operator==(const FrameExtents&) const = default;
};
// The frame the window manager draws around `window`, as it says; nothing when it says none
// (not yet framed, or a manager that does not tell).
std::optional<FrameExtents> Frame(std::uint32_t window);

// Keeps `window` above ordinary windows whenever it is shown, for as long as it lives, from what
// the window server reports rather than for a while after a show: on each map it asks the window
// manager for "above" (a manager may drop it while the window is hidden or minimised), and while
// the window stays mapped it asks again whenever "above" went missing before the manager had
// granted it, or an ordinary window (no "above" of its own, not full-screen, not one of the
// window's transients) was stacked over it. Asks are bounded, so two programs that disagree never
// fight in a loop: a few in a row per show, then one per 10 s. Once the manager has granted
// "above" in a show, its removal (the user's frame menu, a pager) is respected until the next show.
// Watches on a thread and a connection of its own; nothing without a display.
class AboveKeeper {
 public:
  explicit AboveKeeper(std::uint32_t window);
  ~AboveKeeper();
  AboveKeeper(const AboveKeeper&) = delete;
  AboveKeeper& operator=(const AboveKeeper&) = delete;

  // How many times it asked the window manager so far (each show's first ask included).
  int Asked() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The window's translucency (0..255 of opaque), for a compositor: on the window itself and on
// the frame the window manager put around it, where compositors read it from.
void SetOpacity(std::uint32_t window, std::uint8_t alpha);

}  // namespace platform
