#include "platform/display.h"

namespace platform {

// The desktop is always there for a Windows program.
void CheckWindowSystem(std::function<void()>) {}

bool WindowSystemAnswered() { return true; }

void WindowSystemInUse() {}

}  // namespace platform
