// The window system the program's windows need.
#pragma once

namespace platform {

// Whether the windows can be shown: on X11, an X display named by DISPLAY that answers.
bool WindowSystemReachable();

}  // namespace platform
