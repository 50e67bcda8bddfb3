/*
 * Reports the window system as reachable without asking Windows anything.
 */
#include "platform/display.h"

namespace platform {

bool WindowSystemReachable() { return true; }

}  // namespace platform
