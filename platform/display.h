// The window system the program's windows need.
#pragma once

namespace platform {

// How long a window system that accepts the connection may take to answer it.
constexpr int kWindowSystemDeadlineSeconds = 5;

// Whether the windows can be shown: on X11, an X display named by DISPLAY that answers within
// the deadline.
bool WindowSystemReachable();

}  // namespace platform
