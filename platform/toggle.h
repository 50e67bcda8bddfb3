// A channel on which a running strip takes requests: to toggle (hide if shown, show if hidden) from
// `favscripts --toggle`, for desktops where no X program sees the Escape key (Wayland), and to show
// itself from a second start in its folder, which then runs no strip of its own. It is reachable
// only by the user who runs the strip, and keyed to the strip's program folder by its identity
// (FolderKey in platform/lock.h). Nothing a client does, or fails to do, ends the strip.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform {

enum class StripRequest {
  Toggle,  // hide if shown, show if hidden
  Show     // shown if hidden, and to the front; never hidden
};

// Listens, on a thread of its own, for as long as it lives; `onRequest` runs on that thread, once
// per request. Made by the holder of the folder's StripLock: a channel left by a strip killed
// without a word is taken over; a channel that closes leaves a newer one of its folder in place.
// Making it starts no process.
class ToggleChannel {
 public:
  ToggleChannel(const std::string& folder, std::function<void(StripRequest)> onRequest);
  ~ToggleChannel();
  ToggleChannel(const ToggleChannel&) = delete;
  ToggleChannel& operator=(const ToggleChannel&) = delete;

  // False where no channel could be made safely (see SendRequest).
  bool Open() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

enum class ToggleResult {
  Toggled,   // the strip of this folder took the request
  NoStrip,   // none of this user's strips runs in this folder
  NoChannel  // no folder only this user can enter holds the channel
};
// Asks this user's strip that runs in `folder` to do `request`, and waits (a second at most) for
// it to say that it did. Starts no process (it works where the user may start no more of them).
// On Windows only Show is asked for (Escape toggles the strip there).
ToggleResult SendRequest(const std::string& folder, StripRequest request);

}  // namespace platform
