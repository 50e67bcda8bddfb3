// The window system the program's windows need.
#pragma once

#include <functional>

namespace platform {

// How long a window system that accepts the connection may take to answer it.
constexpr int kWindowSystemDeadlineSeconds = 5;

// Checks, beside the toolkit's own start rather than before it, that the windows can be shown: on
// X11, that the X display DISPLAY names answers within the deadline. Where it refuses or does not
// answer in time, `unreachable` is called on a thread of the check's own (it is to end the
// program: the toolkit would abort, or wait for ever); not once WindowSystemInUse was called.
void CheckWindowSystem(std::function<void()> unreachable);

// Waits for the check's outcome: true where the window system answered, or where there is no
// check (none started, a system that needs none, or the toolkit connected already: then at once).
bool WindowSystemAnswered();

// The toolkit has connected: an outcome from now on is no longer the start's.
void WindowSystemInUse();

}  // namespace platform
