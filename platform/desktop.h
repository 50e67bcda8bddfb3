// What the window manager and the other clients of the desktop say about a top-level window's
// place, and the few requests the strip makes of the window manager. Windows are the window
// system's own ids (an X window), and every rectangle is in the window system's own (device)
// pixels. All of it talks over one connection the caller lends (the toolkit's own, so that the
// program opens none for it), and runs on the thread that reads that connection's events.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

namespace platform {

struct ScreenRect {
  int left = 0, top = 0, width = 0, height = 0;
  bool operator==(const ScreenRect&) const = default;
};

struct FrameExtents {
  int left = 0, right = 0, top = 0, bottom = 0;
  bool operator==(const FrameExtents&) const = default;
};

class Desktop {
 public:
  // `connection` is the window system's connection (an xcb_connection_t on X11), owned by the
  // caller and kept open for as long as this object lives; `window` is one of its windows, on the
  // screen the calls are about.
  Desktop(void* connection, std::uint32_t window);
  ~Desktop();
  Desktop(const Desktop&) = delete;
  Desktop& operator=(const Desktop&) = delete;

  // The part of `monitor` ordinary windows may cover. Where `monitor` is the whole screen and the
  // window manager publishes a work area, that one; otherwise `monitor` less the space the mapped
  // windows reserve along the screen's edges (a panel's or bar's struts) where it lies on this
  // monitor (a panel on another monitor takes nothing from this one), and less the published work
  // area's cut at an edge where it is not the struts' own (a manager's bar that reserves no
  // strut). `own` is left out of the reckoning. Nothing when the connection is gone.
  std::optional<ScreenRect> WorkArea(std::uint32_t own, ScreenRect monitor) const;

  // The monitor at `approx`'s top-left corner, as the window system has it; of several there
  // (mirrors), the one nearest to `approx` in size. The toolkit's scaled size of a monitor,
  // turned back into device pixels, can miss it by one. Nothing where the server lists none.
  std::optional<ScreenRect> Monitor(ScreenRect approx) const;
  // The frame the window manager draws around `window`: as it says where it says so; otherwise
  // the window it put `window` into, where there is one (i3 announces nothing); nothing when the
  // window is not framed (yet).
  std::optional<FrameExtents> Frame(std::uint32_t window) const;

  // What a dock goes by, all asked at once: Frame(window), Monitor(approx), WorkArea(window, of
  // the monitor Monitor gives, or else of `approx`) and Placed(window), each as that call gives
  // it. Their questions go out together: one round trip for all four where the manager
  // publishes the work area (more where the struts are looked for, as for WorkArea).
  struct View {
    std::optional<FrameExtents> frame;
    std::optional<ScreenRect> monitor, workArea, placed;
  };
  View Look(std::uint32_t window, ScreenRect approx) const;

  // Puts `window` (a top-level window, frame left out) at `place`, to the device pixel, and keeps
  // it that size: the toolkit's own placement is in its scaled pixels and can miss by one.
  void Place(std::uint32_t window, ScreenRect place);
  // Where `window` (frame left out) is on the screen; nothing when it is gone.
  std::optional<ScreenRect> Placed(std::uint32_t window) const;

  // The next map of `window` asks the window manager for no keyboard (a user time of 0), so a
  // manager has no focus request to refuse and flag. (mutter and marco flag a window shown under
  // the focused one all the same: the AboveKeeper takes that flag back.) The toolkit writes a
  // newer time with the next input it gets.
  void MapWithoutFocus(std::uint32_t window);

  // The window's translucency (0..255 of opaque), for a compositor: on the window itself and on
  // the frame the window manager put around it, where compositors read it from. It is kept so:
  // a manager that writes its own value into the frame (on a focus change) gets it written back.
  void SetOpacity(std::uint32_t window, std::uint8_t alpha);

  // Every event read from the connection, for the opacity kept and the AboveKeeper made on it.
  void Handle(const void* event);
  // When Tick() is due next, if at all.
  std::optional<std::chrono::steady_clock::time_point> Due() const;
  void Tick();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
  friend class AboveKeeper;
};

// Keeps `window` above ordinary windows whenever it is shown, for as long as it lives, from what
// the window server reports rather than for a while after a show: on each map it asks the window
// manager for "above" (a manager may drop it while the window is hidden or minimised), and while
// the window stays mapped it asks again whenever "above" went missing before the manager had
// granted it, or an ordinary window (no "above" of its own, not full-screen, not one of the
// window's transients) was stacked over it. Asks are bounded, so two programs that disagree never
// fight in a loop: a few in a row per show, then one per 10 s. Once the manager has granted
// "above" in a show, its removal (the user's frame menu, a pager) is respected until the next show.
// A "demands attention" the manager puts on the window in the first seconds of a show (the show
// wanted none) is taken back, once per show. Watches through the Desktop's events and Tick(); the Desktop
// outlives it.
class AboveKeeper {
 public:
  AboveKeeper(Desktop& desktop, std::uint32_t window);
  ~AboveKeeper();
  AboveKeeper(const AboveKeeper&) = delete;
  AboveKeeper& operator=(const AboveKeeper&) = delete;

  // How many times it asked the window manager so far (each show's first ask included).
  int Asked() const;

  struct Impl;

 private:
  Desktop& desktop_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform
