// A channel on which a running strip takes toggle requests (hide if shown, show if hidden) from
// `favscripts --toggle`, for desktops where no X program sees the Escape key (Wayland). It is
// reachable only by the user who runs the strip, and keyed to the strip's program folder.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace platform {

// Listens, on a thread of its own, for as long as it lives; `onToggle` runs on that thread, once
// per request. A strip killed without a word leaves a channel that the next strip in the same
// folder takes over.
class ToggleChannel {
 public:
  ToggleChannel(const std::string& folder, std::function<void()> onToggle);
  ~ToggleChannel();
  ToggleChannel(const ToggleChannel&) = delete;
  ToggleChannel& operator=(const ToggleChannel&) = delete;

  // False where no channel could be made safely (see SendToggle).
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
// Asks this user's strip that runs in `folder` to toggle, and waits (a second at most) for it to
// say that it did.
ToggleResult SendToggle(const std::string& folder);

}  // namespace platform
