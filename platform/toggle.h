// A channel on which a running strip takes requests: to toggle (hide if shown, show if hidden) from
// `favscripts --toggle`, for desktops where no X program sees the Escape key (Wayland), and to show
// itself from a second start in its folder, which then runs no strip of its own. It is reachable
// only by the user who runs the strip, and keyed to the strip's program folder.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform {

// Whose strip a program folder is: one strip per folder and user, decided by who takes this lock
// (never by looking first), and held for as long as that strip runs; a strip killed without a
// word leaves it free. It is the user's own (on POSIX a file in the user's own folder, see
// ToggleChannel; on Windows an object of the user's session named after the user), so another
// user's strip in a shared folder is not seen.
class StripLock {
 public:
  enum Result {
    kTaken,    // this program is the folder's strip
    kRunning,  // another strip of this user's holds it
    kNone      // no folder only this user can enter holds it; Why() says why
  };
  explicit StripLock(const std::string& folder);
  ~StripLock();
  StripLock(const StripLock&) = delete;
  StripLock& operator=(const StripLock&) = delete;

  // Never waits; again after kRunning, it is taken once that strip has ended.
  Result Take();
  const std::string& Why() const { return why_; }

 private:
  static constexpr intptr_t kClosed = -1;
  std::string folder_;
  intptr_t handle_ = kClosed;  // the OS's, closed with this object
  bool held_ = false;
  std::string why_;
};

enum class StripRequest {
  Toggle,  // hide if shown, show if hidden
  Show     // shown if hidden, and to the front; never hidden
};

// Listens, on a thread of its own, for as long as it lives; `onRequest` runs on that thread, once
// per request. Made by the holder of the folder's StripLock: a channel left by a strip killed
// without a word is taken over.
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
// it to say that it did. On Windows only Show is asked for (Escape toggles the strip there).
ToggleResult SendRequest(const std::string& folder, StripRequest request);

}  // namespace platform
